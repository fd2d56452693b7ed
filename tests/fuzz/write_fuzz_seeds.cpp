// Writes the seed corpora of the fuzz targets from the program's embedded
// resources and the platform tests':
//
//   write_fuzz_seeds CORPUS
//
// CORPUS/fuzz_dialog_template/ and CORPUS/fuzz_template_layout/ get every
// dialog template of both (app_dialog_N, test_dialog_N), the test ones
// with the forms the program has none of (a window class, no font, the
// extended layout); CORPUS/fuzz_res_reader/ gets the program's whole .res,
// and the platform tests' .res beside it for a bitmap. The folders for new
// inputs (NAME-found) are created empty.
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

const char* const kTemplateTargets[] = {"fuzz_dialog_template", "fuzz_template_layout"};

bool WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << path << ": cannot write\n";
  return static_cast<bool>(out);
}

// Writes the module's dialog templates into the template fuzzers' folders
// as PREFIX_dialog_N; counts them into *templates.
bool WriteTemplates(const std::filesystem::path& corpus, const kernel::Module& module,
                    const std::string& prefix, int* templates) {
  bool ok = true;
  for (const kernel::ResourceEntry& entry : module.resources) {
    if (!entry.type.isOrdinal || entry.type.ordinal != 5 || !entry.name.isOrdinal) continue;  // RT_DIALOG
    const std::string file = prefix + "_dialog_" + std::to_string(entry.name.ordinal);
    for (const char* target : kTemplateTargets) ok = WriteFile(corpus / target / file, entry.data) && ok;
    ++*templates;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_fuzz_seeds CORPUS\n";
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  testing_support::UseProgramResources();
  const std::span<const uint8_t> testRes(tarnel_test_res, tarnel_test_res_size);
  const kernel::Module* module = kernel::ModuleFromHandle(GetModuleHandleW(nullptr));
  const kernel::Module* testModule = kernel::ModuleFromHandle(kernel::RegisterModule(testRes));
  if (!module || module->resources.empty() || !testModule) {
    std::cerr << "the embedded resources do not read\n";
    return 1;
  }
  for (const char* target : {"fuzz_dialog_template", "fuzz_res_reader", "fuzz_template_layout"}) {
    std::filesystem::create_directories(corpus / target);
    std::filesystem::create_directories(corpus / (std::string(target) + "-found"));
  }

  bool ok = WriteFile(corpus / "fuzz_res_reader" / "app.res", module->bytes);
  ok = WriteFile(corpus / "fuzz_res_reader" / "test.res", testRes) && ok;
  int templates = 0;
  int testTemplates = 0;
  ok = WriteTemplates(corpus, *module, "app", &templates) && ok;
  ok = WriteTemplates(corpus, *testModule, "test", &testTemplates) && ok;
  if (templates == 0 || testTemplates == 0) {
    std::cerr << "no dialog templates in the embedded resources\n";
    return 1;
  }
  return ok ? 0 : 1;
}
