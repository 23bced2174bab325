// pic2ico: turns a text picture (see picture_source.h) into a .ico file.
//   pic2ico PICTURE.txt OUTPUT.ico
#include "file_io.h"
#include "ico_writer.h"
#include "picture_source.h"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pic2ico PICTURE.txt OUTPUT.ico\n";
    return 2;
  }
  const std::string source = argv[1];
  std::string error;
  auto text = vh::tools::ReadWholeFile(source, error);
  if (!text) {
    std::cerr << "pic2ico: " << error << "\n";
    return 1;
  }
  try {
    const auto picture = vh::pic::ParsePicture({reinterpret_cast<const char*>(text->data()), text->size()});
    if (!vh::tools::WriteWholeFile(argv[2], vh::pic::WriteIco(picture), error)) {
      std::cerr << "pic2ico: " << error << "\n";
      return 1;
    }
  } catch (const vh::pic::PictureError& e) {
    std::cerr << source << ":" << e.line() << ": error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
