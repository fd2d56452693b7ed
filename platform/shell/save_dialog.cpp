// The Save dialog (GetSaveFileNameW): a full-screen dialog titled
// "名前を付けて保存" with the name field, focused and holding the record's
// name all selected, the folder it saves into, and the soft keys "保存" and
// "キャンセル". A typed absolute path is honoured, a name without an
// extension gets the record's default one. A name that is empty, is a
// folder's or anything but a file's, cannot be a file name, or makes a path
// longer than the record takes keeps the dialog open, and a message box
// says why. When the chosen file exists the dialog asks whether to replace
// it, so that a new round saved under the default name never silently
// destroys the last one; No returns to the dialog.
#include "shell/save_dialog.h"

#include <aygshell.h>
#include <commdlg.h>

#include <algorithm>
#include <string>

#include "kernel/paths.h"
#include "shell/shell.h"
#include "shell/shell_windows.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/window.h"

namespace shell {

namespace {

constexpr char16_t kTitle[] = u"名前を付けて保存";
constexpr char16_t kReplaceQuestion[] = u" は既に存在します。置き換えますか？";
constexpr char16_t kNoName[] = u"ファイル名を入力してください。";
constexpr char16_t kIsAFolder[] = u" はフォルダーです。ファイルの名前を入力してください。";
constexpr char16_t kIsNotAFile[] = u" はファイルではないので、置き換えられません。";
constexpr char16_t kNameTooLong[] = u"ファイル名が長すぎます。短い名前を入力してください。";
constexpr char16_t kUnusableName[] = u"この名前は使えません。ほかの名前を入力してください。";

constexpr int kNameField = 100;
constexpr int kNameLabel = 101;
constexpr int kFolderLabel = 102;
constexpr int kFolderText = 103;

constexpr int kMargin = 8;
constexpr int kLabelHeight = 14;
constexpr int kFieldHeight = 20;

// What one run of the dialog works on; the dialog's own value.
struct SaveRun {
  OPENFILENAMEW* record = nullptr;
  std::u16string folder;
  SavePath chosen;
};

SaveRun* RunOf(HWND dialog) {
  user::DialogState* state = user::DialogStateOf(user::FromHandle(dialog));
  return state ? reinterpret_cast<SaveRun*>(state->userData) : nullptr;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Places the controls for the dialog's width: each a line of its own.
void LayOut(HWND dialog) {
  user::Window* window = user::FromHandle(dialog);
  if (!window) return;
  int width = window->rect.Width() - 2 * kMargin;
  struct Row {
    int id, top, height;
  };
  const Row rows[] = {{kNameLabel, kMargin, kLabelHeight},
                      {kNameField, kMargin + kLabelHeight + 2, kFieldHeight},
                      {kFolderLabel, kMargin + kLabelHeight + 2 + kFieldHeight + kMargin, kLabelHeight},
                      {kFolderText, kMargin + 2 * kLabelHeight + 4 + kFieldHeight + kMargin, kLabelHeight}};
  for (const Row& row : rows)
    if (user::Window* control = user::DialogItem(window, row.id))
      user::MoveWindowInternal(control,
                               gdi::Rect{kMargin, row.top, kMargin + width, row.top + row.height}.Offset(
                                   window->rect.left, window->rect.top),
                               true);
}

void AddControl(user::Window* dialog, const char16_t* className, int id, std::u16string_view text,
                DWORD style) {
  user::CreateWindowInternal(0, user::FindWindowClass(className), text, WS_CHILD | WS_VISIBLE | style, 0, 0,
                             0, 0, dialog->handle, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                             nullptr, nullptr);
}

std::u16string FieldText(HWND dialog) {
  user::Window* field = user::DialogItem(user::FromHandle(dialog), kNameField);
  return field ? field->title : std::u16string();
}

void BackToTheName(HWND dialog) {
  if (user::Window* field = user::DialogItem(user::FromHandle(dialog), kNameField))
    user::FocusByKeyboard(field);
}

// Why a name is refused, in a sentence for the user; empty for Ok.
std::u16string RefusalText(SaveNameVerdict verdict, std::u16string_view typed, const SavePath& chosen) {
  switch (verdict) {
    case SaveNameVerdict::Ok: return {};
    case SaveNameVerdict::Empty: return kNoName;
    case SaveNameVerdict::Folder: return std::u16string(Trimmed(typed)) + kIsAFolder;
    case SaveNameVerdict::NotAFile: return chosen.path.substr(chosen.nameOffset) + kIsNotAFile;
    case SaveNameVerdict::NameTooLong: return kNameTooLong;
    case SaveNameVerdict::Unusable: return kUnusableName;
  }
  return kUnusableName;
}

// A path longer than the record's buffer takes, with its terminator.
std::u16string PathTooLongText(DWORD maxFile) {
  const std::string most = std::to_string(maxFile - 1);
  return u"パスが長すぎます（" + std::u16string(most.begin(), most.end()) +
         u" 文字まで）。短い名前を入力してください。";
}

// Says why the dialog stays, then gives the name back to be typed again.
void Refuse(HWND dialog, const std::u16string& text) {
  MessageBoxW(dialog, text.c_str(), kTitle, MB_OK);
  BackToTheName(dialog);
}

// Save: the typed name resolved, checked, and, for a file that exists,
// the question; the dialog ends only with a path to save to.
void OnSave(HWND dialog) {
  SaveRun* run = RunOf(dialog);
  if (!run) return;
  SavePath chosen;
  const WCHAR* extension = run->record->lpstrDefExt ? run->record->lpstrDefExt : u"";
  const std::u16string typed = FieldText(dialog);
  const SaveNameVerdict verdict = ResolveSaveName(typed, run->folder, extension, &chosen);
  if (verdict != SaveNameVerdict::Ok) {
    Refuse(dialog, RefusalText(verdict, typed, chosen));
    return;
  }
  if (chosen.path.size() + 1 > run->record->nMaxFile) {
    Refuse(dialog, PathTooLongText(run->record->nMaxFile));
    return;
  }
  if (kernel::QueryPath(chosen.path) != kernel::PathKind::Missing) {
    std::u16string question = chosen.path.substr(chosen.nameOffset) + kReplaceQuestion;
    if (MessageBoxW(dialog, question.c_str(), kTitle, MB_YESNO) != IDYES) {
      BackToTheName(dialog);
      return;
    }
  }
  run->chosen = std::move(chosen);
  user::EndDialogInternal(user::FromHandle(dialog), IDOK);
}

INT_PTR CALLBACK SaveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      user::Window* window = user::FromHandle(dialog);
      InitDialog(window, SHIDIF_SIZEDLGFULLSCREEN);
      CreateMenuBarWindow(window, nullptr,
                          {{u"保存", IDOK, false, {}}, {u"キャンセル", IDCANCEL, false, {}}});
      LayOut(dialog);
      return TRUE;  // the name field, its text all selected
    }
    case WM_SIZE: LayOut(dialog); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnSave(dialog);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        user::EndDialogInternal(user::FromHandle(dialog), IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: user::EndDialogInternal(user::FromHandle(dialog), IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

SaveNameVerdict ResolveSaveName(std::u16string_view typed, std::u16string_view folder,
                                std::u16string_view defaultExtension, SavePath* out) {
  std::u16string_view name = Trimmed(typed);
  if (name.empty()) return SaveNameVerdict::Empty;
  if (name.back() == u'/') return SaveNameVerdict::Folder;
  std::u16string path;
  if (name.front() == u'/') {
    path = name;
  } else {
    path = folder;
    if (path.empty() || path.back() != u'/') path += u'/';
    path += name;
  }
  size_t nameOffset = path.rfind(u'/') + 1;
  std::u16string_view fileName = std::u16string_view(path).substr(nameOffset);
  if (fileName == u"." || fileName == u"..") return SaveNameVerdict::Folder;
  // A folder's name is a folder's, with or without the extension to come.
  if (kernel::QueryPath(path) == kernel::PathKind::Folder) return SaveNameVerdict::Folder;
  // A dot that is not the name's first character starts an extension.
  size_t dot = fileName.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) {
    std::u16string_view extension = defaultExtension;
    if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);
    if (!extension.empty()) {
      path += u'.';
      path += extension;
      dot = path.size() - nameOffset - extension.size() - 1;
    }
  }
  std::optional<std::string> utf8Path = kernel::PathToUtf8(path);
  if (!utf8Path) return SaveNameVerdict::Unusable;
  // Every folder on the way is a folder entry too, held to the same length.
  for (size_t start = 0; start <= utf8Path->size();) {
    size_t slash = utf8Path->find('/', start);
    if (slash == std::string::npos) slash = utf8Path->size();
    if (slash - start > kernel::kMaxNameBytes) return SaveNameVerdict::NameTooLong;
    start = slash + 1;
  }
  const kernel::PathKind kind = kernel::QueryPath(path);
  if (kind == kernel::PathKind::Folder) return SaveNameVerdict::Folder;
  out->path = std::move(path);
  out->nameOffset = nameOffset;
  out->extensionOffset = dot == std::u16string_view::npos || dot == 0 ? 0 : nameOffset + dot + 1;
  return kind == kernel::PathKind::Special ? SaveNameVerdict::NotAFile : SaveNameVerdict::Ok;
}

bool RunSaveDialog(OPENFILENAMEW* record, user::Window* owner) {
  SaveRun run;
  run.record = record;
  run.folder = record->lpstrInitialDir && *record->lpstrInitialDir ? std::u16string(record->lpstrInitialDir)
                                                                   : kernel::DocumentsFolder();
  size_t offered = std::u16string_view(record->lpstrFile, record->nMaxFile).find(u'\0');
  std::u16string_view name(record->lpstrFile,
                           offered == std::u16string_view::npos ? record->nMaxFile : offered);

  user::Window* dialog = user::CreateBlankDialog(kTitle, user::WorkArea(), owner, SaveDialogProc);
  if (!dialog) return false;
  user::DialogStateOf(dialog)->userData = reinterpret_cast<LONG_PTR>(&run);
  AddControl(dialog, user::kStaticClass, kNameLabel, u"ファイル名", SS_LEFT);
  AddControl(dialog, user::kEditClass, kNameField, name, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
  AddControl(dialog, user::kStaticClass, kFolderLabel, u"保存先", SS_LEFT);
  AddControl(dialog, user::kStaticClass, kFolderText, run.folder, SS_LEFT | SS_NOPREFIX);

  INT_PTR result = user::RunDialogWindow(dialog, owner, 0);
  if (result != IDOK) return false;
  std::copy(run.chosen.path.begin(), run.chosen.path.end(), record->lpstrFile);
  record->lpstrFile[run.chosen.path.size()] = 0;
  record->nFileOffset = static_cast<WORD>(run.chosen.nameOffset);
  record->nFileExtension = static_cast<WORD>(run.chosen.extensionOffset);
  return true;
}

}  // namespace shell
