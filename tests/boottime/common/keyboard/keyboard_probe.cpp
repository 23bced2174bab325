// A native program that asks for one key and shows the answer code.
#include "Keyboard.h"
#include "Messages.h"

namespace program {

int main(int, char*[], char*[]) {
  _PressedKeyCode answer = GetResponseNoTimeout(u"Press a key\n");
  WCHAR cLine[32];
  swprintf(cLine, u"answer=%d\n", answer);
  BRprintf(cLine);
  return 0;
}

}  // namespace program
