// The kernel's calls for the program: modules and resources, text
// conversion and formatting, the local heap and files. The program includes
// <windows.h>, which includes this.
#pragma once

#include <win_types.h>

HMODULE GetModuleHandleW(LPCWSTR moduleName);

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

#define CP_ACP 0
#define CP_UTF8 65001

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideText, int wideCount, LPSTR multiByte,
                        int multiByteSize, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Formats like the platform's wsprintfW: %d %i %u %x %X %c %s %%, with
// optional '-', '0', width and precision for strings; the output is cut at
// 1024 units including the terminator. Answers the units written.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);

int lstrlenW(LPCWSTR text);

// A line for whoever looks after the program: on standard error, in UTF-8,
// after "tarnel: " and with a line end (kernel/debug_api.cpp).
void OutputDebugStringW(LPCWSTR outputString);

// The local heap: LMEM_FIXED blocks, whose handle is the block's address.
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);

// Files. A file created with CREATE_ALWAYS is written to a temporary file
// in the same folder (or, where the folder takes no new file, to the target
// itself, its old bytes kept) and put in place of the target when it is
// closed after writes that all succeeded (see CreateFileW). One created
// with CREATE_NEW, under a name nothing has, is written straight, flushed
// by FlushFileBuffers, and stays when it is closed. A regular file opened
// with OPEN_EXISTING is read front to back; the open never waits.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE object);

// Only the disposition of a file: deleted when its handle closes.
typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileDispositionInfo = 4 } FILE_INFO_BY_HANDLE_CLASS;
typedef struct _FILE_DISPOSITION_INFO {
  BOOLEAN DeleteFile;
} FILE_DISPOSITION_INFO;

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size);

// Names in folders: a file removed, a file or folder moved to another name,
// a folder made (private to the user).
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008

BOOL DeleteFileW(LPCWSTR fileName);
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
