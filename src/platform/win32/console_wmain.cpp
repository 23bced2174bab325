// Host entry of a console program whose entry point is wmain: the host's
// UTF-8 arguments become UTF-16.
#include <string>
#include <vector>

#include "text/utf.h"
#include "win32/console_loader.h"

int main(int argc, char** argv) {
  if (!vh::win32::AttachConsoleProgram(argc > 0 ? argv[0] : nullptr)) return 3;
  std::vector<std::u16string> args;
  for (int i = 0; i < argc; ++i) args.push_back(vh::Utf8ToUtf16(argv[i]));
  std::vector<WCHAR*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  vh::win32::EndConsoleProgram(program::wmain(argc, pointers.data()));
}
