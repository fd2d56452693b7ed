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
// inputs (NAME-found) are created empty. CORPUS/fuzz_save_dialog/ gets
// typed names in that fuzzer's form (two bytes of answers and buffer, then
// UTF-16 units; U+E000 stands for the folder's absolute path).
// CORPUS/fuzz_save_records/ gets whole save records of both kinds.
// CORPUS/fuzz_journal_record/ gets whole journals: no names, names outside
// code page 932 on the back half, and four names of the longest.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "kernel/module.h"
#include "kernel/save_records.h"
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

// Names worth typing into the Save dialog: the entries of the fuzzer's
// folder, paths through them, and names the dialog refuses.
struct SaveSeed {
  const char* file;
  uint8_t answers, buffer;
  std::u16string name;
};

// A backup of a small target and one of no bytes, and a record of one
// temporary file and of three.
bool WriteRecordSeeds(const std::filesystem::path& folder) {
  const std::string records[] = {
      kernel::EncodeBackupRecord({"/home/user/round.txt", "Aoi,Ken,Mika,Ren\r\n4,5,3,4\r\n"}),
      kernel::EncodeBackupRecord({"/r", ""}),
      kernel::EncodeTemporaryRecord({"/home/user/.round.txt.Ab3dE9"}),
      kernel::EncodeTemporaryRecord({"/a/.x.000000", "/b/.y.zzzzzz", "/home/user/.state/.journal.q1w2e3"}),
  };
  bool ok = true;
  int n = 0;
  for (const std::string& record : records) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(record.data()), record.size());
    ok = WriteFile(folder / ("record_" + std::to_string(n++)), bytes) && ok;
  }
  return ok;
}

bool WriteSaveSeeds(const std::filesystem::path& folder) {
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b";
  const std::u16string pair = u"\U0001F3CCgolf";
  const SaveSeed seeds[] = {
      {"new", 0, 2, u"round7"},
      {"offered_yes", 1, 2, u""},
      {"kept_no_then_yes", 2, 6, u"kept"},
      {"link_yes", 1, 2, u"link"},
      {"dangling", 1, 2, u"dangling"},
      {"loop", 1, 2, u"loop-a"},
      {"pipe", 0, 2, u"pipe"},
      {"folder", 0, 2, u"sub"},
      {"folder_link", 0, 2, u"sublink"},
      {"inside_folder_link", 1, 2, u"sublink/inner"},
      {"dots", 1, 2, u"../x"},
      {"dot_dot_back", 1, 2, u"sub/../kept.txt"},
      {"absolute_kept", 1, 3, std::u16string(1, char16_t(0xE000)) + u"/kept.txt"},
      {"absolute_loop", 1, 3, std::u16string(1, char16_t(0xE000)) + u"/loop.txt"},
      {"trailing_slash", 0, 2, u"new/"},
      {"lone_surrogate", 0, 2, lone},
      {"pair_and_japanese", 1, 2, pair + u"山田の記録"},
      {"long_name", 0, 3, std::u16string(300, u'x')},
      {"long_folder", 0, 3, std::u16string(100, u'山') + u"/x"},
      {"small_buffer", 0, 0, u"round"},
  };
  bool ok = true;
  for (const SaveSeed& seed : seeds) {
    std::vector<uint8_t> bytes = {seed.answers, seed.buffer};
    for (char16_t unit : seed.name) {
      bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    ok = WriteFile(folder / seed.file, bytes) && ok;
  }
  return ok;
}

// Journals of a few rounds, written by the program's own writer.
bool WriteJournalSeeds(const std::filesystem::path& folder) {
  struct JournalSeed {
    const char* file;
    std::u16string name;  // every player's
    int32_t frontNine, cursorCell;
  };
  const JournalSeed seeds[] = {
      {"no_names", u"", 1, 0},
      {"back_half_emoji_hangul", u"\U0001F3CC한山田", 0, 35},
      {"longest_names", std::u16string(kJournalNameUnits, u'x'), 1, 17},
  };
  bool ok = true;
  for (const JournalSeed& seed : seeds) {
    JournalState state{};
    for (int p = 0; p < Scorecard::kPlayerCount; ++p) {
      for (int h = 0; h < Scorecard::kHoleCount; ++h) state.scores[p][h] = h % 5 == 0 ? -h : h + p;
      std::copy(seed.name.begin(), seed.name.end(), state.names[p]);
    }
    state.frontNine = seed.frontNine;
    state.cursorCell = seed.cursorCell;
    std::vector<uint8_t> bytes(kJournalMaxBytes);
    bytes.resize(EncodeJournal(state, bytes.data()));
    ok = WriteFile(folder / seed.file, bytes) && ok;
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
  for (const char* target : {"fuzz_dialog_template", "fuzz_res_reader", "fuzz_template_layout",
                             "fuzz_save_dialog", "fuzz_save_records", "fuzz_journal_record"}) {
    std::filesystem::create_directories(corpus / target);
    std::filesystem::create_directories(corpus / (std::string(target) + "-found"));
  }

  bool ok = WriteFile(corpus / "fuzz_res_reader" / "app.res", module->bytes);
  ok = WriteFile(corpus / "fuzz_res_reader" / "test.res", testRes) && ok;
  int templates = 0;
  int testTemplates = 0;
  ok = WriteTemplates(corpus, *module, "app", &templates) && ok;
  ok = WriteTemplates(corpus, *testModule, "test", &testTemplates) && ok;
  ok = WriteSaveSeeds(corpus / "fuzz_save_dialog") && ok;
  ok = WriteRecordSeeds(corpus / "fuzz_save_records") && ok;
  ok = WriteJournalSeeds(corpus / "fuzz_journal_record") && ok;
  if (templates == 0 || testTemplates == 0) {
    std::cerr << "no dialog templates in the embedded resources\n";
    return 1;
  }
  return ok ? 0 : 1;
}
