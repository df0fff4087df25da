// Writes the library's pictures into the folder given as the only argument, for the
// resource compiler: oscillo.bmp, image0.bmp, glyph_rec.bmp, glyph_play.bmp,
// glyph_stop.bmp and mainicon.ico.
#include "resources/gen/Pictures.h"

#include <cstdio>
#include <string>

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Binary mode matters on Windows, where text mode would expand each 0x0A byte to two bytes and
  // corrupt the picture.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_pictures: cannot create %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the test so the file is closed even after a short write. It also
  // flushes buffered bytes, so a full disk may show up only here.
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTPUT_DIR\n");
    return 2;
  }
  using namespace kv::pictures;
  const std::string dir = argv[1];
  // The && chain stops at the first failure: later pictures are not written, while those already
  // finished stay in the folder.
  bool ok = write(dir + "/oscillo.bmp", encodeBmp4(oscilloscopeScreen())) &&
            write(dir + "/image0.bmp", encodeBmp4(meterSymbol())) &&
            write(dir + "/glyph_rec.bmp", encodeBmp4(glyphRecord())) &&
            write(dir + "/glyph_play.bmp", encodeBmp4(glyphPlay())) &&
            write(dir + "/glyph_stop.bmp", encodeBmp4(glyphStop())) &&
            write(dir + "/mainicon.ico", encodeIco4(windowIcon(), Black));
  return ok ? 0 : 1;
}
