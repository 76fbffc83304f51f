/*
 * Starts a program with its output captured, and provides the quoting, folder and file helpers
 * that go with it. RunProgram joins stdout and stderr in one pipe, drains it to the end, and only
 * then waits for the exit status.
 */
#include "tests/support/windows_program.h"

FinishedProgram RunProgram(const std::wstring &command_line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  // CreateProcessW may write into its command line, so it gets a copy that can be changed.
  std::wstring command = command_line;
  PROCESS_INFORMATION process{};
  FinishedProgram finished;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    finished.output = "cannot start the program: error " + std::to_string(GetLastError());
    return finished;
  }
  // Our own write end has to go before the loop: while it is open the pipe never ends, and
  // ReadFile would wait for ever after the child has exited.
  CloseHandle(write_end);
  char buffer[4096];
  DWORD got;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got != 0) {
    finished.output.append(buffer, got);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &finished.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return finished;
}

std::wstring Quoted(const std::wstring &path) { return L"\"" + path + L"\""; }

std::wstring TemporaryTestFolder(const std::wstring &name) {
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  std::wstring folder = std::wstring(temporary) + name;
  // If the folder exists this fails harmlessly, and the files already in it stay.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool WriteWholeFile(const std::wstring &path, const std::vector<std::uint8_t> &bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size();
}
