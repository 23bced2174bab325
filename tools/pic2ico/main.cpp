// pic2ico: turns a text picture (see picture_source.h) into a .ico file.
//   pic2ico PICTURE.txt OUTPUT.ico
#include "file_io.h"
#include "ico_writer.h"
#include "picture_source.h"

#include "tool_command_line.h"

#include <iostream>

int main(int argc, char** argv) {
  auto tool = vh::tool::NewTool("pic2ico",
                                "usage: pic2ico PICTURE.txt OUTPUT.ico\n"
                                "a text picture (a legend and a grid of colour characters) as a 16-colour .ico\n"
                                "exit status: 0 done, 1 failed, 2 wrong command line\n");
  std::string source, output;
  tool->add_option("PICTURE.txt", source)->required();
  tool->add_option("OUTPUT.ico", output)->required();
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  std::string error;
  // If the file cannot be read, the message from ReadWholeFile is printed and the exit status is
  // 1.
  auto text = vh::tools::ReadWholeFile(source, error);
  if (!text) {
    std::cerr << "pic2ico: " << error << "\n";
    return 1;
  }
  try {
    // The view points into text, which stays alive for the parse and the write.
    const auto picture = vh::pic::ParsePicture({reinterpret_cast<const char*>(text->data()), text->size()});
    if (!vh::tools::WriteWholeFile(output, vh::pic::WriteIco(picture), error)) {
      std::cerr << "pic2ico: " << error << "\n";
      return 1;
    }
  } catch (const vh::pic::PictureError& e) {
    // Parse errors are printed as source:line: error: message, the usual compiler form, using the
    // 1-based line number stored in PictureError.
    std::cerr << source << ":" << e.line() << ": error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
