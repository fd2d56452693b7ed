// The cost of Save As of a full card: the real main window on the headless
// screen with four players of long Japanese names (254 characters, the
// names dialog's limit) and every one of the 72 cells scored. Save As runs
// as the user does it: the command, the Save dialog's name typed over the
// offered one and confirmed with the Save soft key (F1), the file written,
// the dialog gone and the grid repainted. The first Save As warms the
// glyph cache for the dialog; every later one is measured, each to a new
// file, so that no question about replacing one comes up.
//
//   save_bench N    N measured saves into TARNEL_DOCUMENTS, which must name
//                   an empty folder
//
// Run under `valgrind --tool=callgrind --collect-atstart=no`: collection is
// on from the command until the program next waits after the repainted
// grid's frame was presented, so the total divided by N is one Save As.
// Prints `save_bench: file PATH BYTES` for the last file written.
//
// Status 0 when every save wrote its file and the grid was presented, 1
// otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "bench/headless_bench.h"
#include "core/scorecard.h"
#include "resources/resource.h"
#include "state/program_state.h"
#include "tests/support/headless_platform.h"
#include "user/modal_loop.h"
#include "user/window.h"

namespace {

namespace fs = std::filesystem;

const long kMaxSaves = 1000;
const int kNameCharacters = 254;  // the names dialog reads at most this many

// Four long names that Shift JIS can hold, and a score in every cell.
void FillTheCard() {
  const std::u16string syllables[] = {u"山田太郎", u"佐藤花子", u"鈴木一郎", u"高橋さくら"};
  for (int player = 1; player <= Scorecard::kPlayerCount; ++player) {
    std::u16string name;
    while (name.size() < kNameCharacters) name += syllables[(player + name.size()) % 4];
    name.resize(kNameCharacters);
    g_pScorecard->SetPlayerName(player, name.c_str());
    for (int hole = 1; hole <= Scorecard::kHoleCount; ++hole)
      g_pScorecard->SetScore(player, hole, (player * 7 + hole * 3) % 9 + 1);
  }
}

size_t FileCount(const fs::path& folder) {
  std::error_code ignored;
  size_t count = 0;
  for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator();
       it.increment(ignored))
    ++count;
  return count;
}

std::u16string TypedName(long save) {
  std::string digits = std::to_string(save);
  return u"ラウンドの記録" + std::u16string(digits.begin(), digits.end());
}

// One Save As to a new file named after `save`, measured when `measure`.
// The error is empty when the file came and the grid was presented.
std::string SaveOnce(testing_support::HeadlessPlatform& platform, HWND main, const fs::path& folder,
                     long save, bool measure) {
  size_t filesBefore = FileCount(folder);
  int presentsBefore = platform.screen().PresentCount();
  std::string error;
  // The dialog's first wait: it is up, with the offered name selected.
  platform.screen().PushAction([&platform, &folder, &error, filesBefore, presentsBefore, save] {
    if (!user::TopModal()) error = "the Save dialog did not open";
    platform.PushText(TypedName(save));
    platform.PushKey(VK_F1);
    // The program's wait after the Save and the repainted grid's frame.
    platform.screen().PushAction([&platform, &folder, &error, filesBefore, presentsBefore] {
      bench::CollectInstructions(false);
      user::Window* window = user::MainWindow();
      if (!error.empty()) return;
      if (user::TopModal())
        error = "Save left a dialog or a box open";
      else if (FileCount(folder) != filesBefore + 1)
        error = "Save wrote no new file";
      else if (!window || !window->update.Empty())
        error = "the grid was not repainted";
      else if (platform.screen().PresentCount() == presentsBefore)
        error = "nothing was presented";
    });
  });
  if (measure) bench::CollectInstructions(true);
  SendMessageW(main, WM_COMMAND, IDM_FILE_SAVE_AS, 0);
  platform.PumpUntilIdle();
  bench::CollectInstructions(false);
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  long saves = 0;
  if (argc != 2 || !bench::ReadCount(argv[1], kMaxSaves, &saves)) {
    std::fprintf(stderr, "usage: save_bench N, N from 1 to %ld\n", kMaxSaves);
    return 1;
  }
  const char* documents = std::getenv("TARNEL_DOCUMENTS");
  if (!documents || !*documents || !fs::is_directory(documents) || FileCount(documents) != 0) {
    std::fprintf(stderr, "save_bench: TARNEL_DOCUMENTS must name an empty folder\n");
    return 1;
  }
  fs::path folder = documents;

  testing_support::UseProgramResources();
  testing_support::HeadlessPlatform platform;
  user::Window* shown = bench::ShowMainWindow(platform, "save_bench");
  if (!shown) return 1;
  HWND main = shown->handle;
  FillTheCard();
  InvalidateRect(main, NULL, FALSE);
  platform.PumpUntilIdle();

  for (long save = 0; save <= saves; ++save) {  // save 0 warms up
    std::string error = SaveOnce(platform, main, folder, save, save > 0);
    if (!error.empty()) {
      std::fprintf(stderr, "save_bench: save %ld: %s\n", save, error.c_str());
      return 1;
    }
  }
  fs::path last;
  fs::file_time_type newest{};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (last.empty() || entry.last_write_time() > newest) {
      last = entry.path();
      newest = entry.last_write_time();
    }
  std::printf("save_bench: file %s %ju\n", last.c_str(), static_cast<uintmax_t>(fs::file_size(last)));
  return 0;
}
