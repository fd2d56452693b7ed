// Writes the seed corpora of the fuzz targets from the program's embedded
// resources:
//
//   write_fuzz_seeds CORPUS
//
// CORPUS/fuzz_dialog_template/ gets every dialog template, and
// CORPUS/fuzz_res_reader/ the whole .res, and the platform tests' .res
// beside it for the forms the program has none of (a bitmap); the folders
// for new inputs (NAME-found) are created empty.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

#include "kernel/module.h"
#include "tests/support/program_resources.h"

// The compiled tests/resources/test.rc, embedded at build time.
extern "C" const unsigned char tarnel_test_res[];
extern "C" const unsigned int tarnel_test_res_size;

namespace {

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << path << ": cannot write\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_fuzz_seeds CORPUS\n";
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  testing_support::UseProgramResources();
  const kernel::Module* module = kernel::ModuleFromHandle(GetModuleHandleW(nullptr));
  if (!module || module->resources.empty()) {
    std::cerr << "the embedded resources do not read\n";
    return 1;
  }
  for (const char* target : {"fuzz_dialog_template", "fuzz_res_reader"}) {
    std::filesystem::create_directories(corpus / target);
    std::filesystem::create_directories(corpus / (std::string(target) + "-found"));
  }

  bool ok = WriteFile(corpus / "fuzz_res_reader" / "app.res", module->bytes);
  ok = WriteFile(corpus / "fuzz_res_reader" / "test.res", {tarnel_test_res, tarnel_test_res_size}) && ok;
  int templates = 0;
  for (const kernel::ResourceEntry& entry : module->resources) {
    if (!entry.type.isOrdinal || entry.type.ordinal != 5 || !entry.name.isOrdinal) continue;  // RT_DIALOG
    const std::string file = "dialog_" + std::to_string(entry.name.ordinal);
    ok = WriteFile(corpus / "fuzz_dialog_template" / file, entry.data) && ok;
    ++templates;
  }
  if (templates == 0) {
    std::cerr << "no dialog templates in the embedded resources\n";
    return 1;
  }
  return ok ? 0 : 1;
}
