/*
 * Finds the server command a class registers and starts that server as a child process. The
 * command is split into words, and its program is reduced to a bare name that must be an
 * executable beside the running binary. The child runs with -Embedding added, the machine folder
 * in VH_MACHINE, standard input from /dev/null, and output and errors appended to a log.
 * LocalServerEnded lets the caller poll the child without blocking, and reaps it once it has
 * exited.
 */
#include "com/local_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "com/comerror.h"
#include "com/guid_text.h"
#include "text/utf.h"
#include "win32/registry.h"
#include "win32/winerror.h"

extern char** environ;

namespace vh::com {
namespace {

namespace fs = std::filesystem;

// The program's path and its words; a quoted program path may hold spaces.
std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < command.size()) {
    if (command[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end;
    if (command[at] == '"') {
      // A quoted word runs to the next quote, or to the end when the quote is never closed; for
      // example "A B" -x gives the words A B and -x.
      end = command.find('"', at + 1);
      if (end == std::string::npos) end = command.size();
      words.push_back(command.substr(at + 1, end - at - 1));
      // Steps past the closing quote; with an unclosed quote this lands one past the end, which
      // ends the loop.
      at = end + 1;
    } else {
      end = command.find(' ', at);
      if (end == std::string::npos) end = command.size();
      words.push_back(command.substr(at, end - at));
      at = end;
    }
  }
  return words;
}

// "C:\Program Files\Brackmoor\VhService.exe" -> "VhService".
std::string ProgramName(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The suffix test ignores case, so .EXE is cut too; a name that is exactly ".exe" is kept whole.
  if (name.size() > 4 && EqualsNoCase(Utf8ToUtf16(name.substr(name.size() - 4)), u".exe")) {
    name.resize(name.size() - 4);
  }
  return name;
}

// Builds the null-terminated array execve wants; the pointers point into texts, which must outlive
// the array and not change size.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::optional<std::u16string> LocalServerCommand(REFCLSID clsid) {
  std::u16string path = u"SOFTWARE\\Classes\\CLSID\\" + Utf8ToUtf16(GuidText(clsid)) + u"\\LocalServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS)) {
    return std::nullopt;
  }
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> command;
  if (RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size) == static_cast<LONG>(ERROR_SUCCESS) &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // size came back in bytes from the first query; dividing by sizeof(WCHAR) sizes the buffer for
    // the second query.
    std::u16string text(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
        static_cast<LONG>(ERROR_SUCCESS)) {
      // The value may or may not carry its terminator, so the text is cut at the first NUL; an
      // empty command counts as none.
      text.resize(text.find(u'\0') == std::u16string::npos ? text.size() : text.find(u'\0'));
      if (!text.empty()) command = text;
    }
  }
  RegCloseKey(key);
  return command;
}

HRESULT StartLocalServer(const fs::path& machineDir, const std::u16string& command, pid_t& server) {
  std::vector<std::string> words = SplitCommand(Utf16ToUtf8(command));
  if (words.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string name = ProgramName(words[0]);
  std::error_code ec;
  // Whatever folder the registry names is ignored; only a program of that name beside this
  // process's own binary is run.
  fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path() / name;
  if (ec || name.empty() || ::access(program.c_str(), X_OK) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

  words[0] = name;
  words.push_back("-Embedding");
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Any inherited VH_MACHINE is dropped so the child sees exactly one, the absolute path of this
    // machine folder.
    if (std::string(*entry).rfind("VH_MACHINE=", 0) != 0) environment.emplace_back(*entry);
  }
  environment.push_back("VH_MACHINE=" + fs::absolute(machineDir).string());
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(environment);

  fs::path log = machineDir / "com" / (name + ".log");
  // With O_CREAT the log is made when missing, but the open fails if com/ itself does not exist;
  // that failure reports ERROR_ACCESS_DENIED.
  int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || input < 0) {
    if (output >= 0) ::close(output);
    if (input >= 0) ::close(input);
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  // argv, envp and both descriptors are ready before fork, so the child only rearranges
  // descriptors and execs; 127 is its exit status when exec fails.
  pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe between fork and exec from here on.
    ::setsid();
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::close_range(3, ~0u, 0);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output);
  ::close(input);
  // The parent has already closed its copies of both descriptors, so they are released on the
  // failure path as well.
  if (child < 0) return E_OUTOFMEMORY;
  server = child;
  return S_OK;
}

bool LocalServerEnded(pid_t server) {
  int status = 0;
  // WNOHANG makes this non-blocking: while the child runs waitpid returns 0 and this is false;
  // once it has exited it is reaped and its pid returned.
  return ::waitpid(server, &status, WNOHANG) == server;
}

}  // namespace vh::com
