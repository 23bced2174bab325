/*
 * Turns a list with one use per cluster into a PNG grid and a matching text legend.
 * ClustersPerCell picks how many clusters share a cell so the grid stays within 128 rows.
 * DrawClusterPicture first fills the canvas with grid grey. It then paints each cell's 5x5
 * interior in the colour of the highest-ranked use among that cell's clusters and writes the image
 * through libpng's simplified API. ColourOf and the legend both index kLooks by the enum's value.
 */
#include "cluster_picture.h"

#include <png.h>

#include <algorithm>
#include <array>

namespace vh::tools {
namespace {

constexpr std::uint32_t kCellsPerRow = 128;
constexpr std::uint32_t kMostRows = 128;
// Each cell is a 6-pixel pitch. The extra pixel added to width and height closes the grid on the
// right and bottom.
constexpr std::uint32_t kCellPixels = 6;  // 5 of colour and a line of the grid

struct Colour {
  std::uint8_t r, g, b;
};

constexpr Colour kGrid{0xC8, 0xC8, 0xC8};

struct UseLook {
  ClusterUse use;
  Colour colour;
  const char* words;
};

// Indexed by the enum's numeric value, so the rows must keep the enum's order and count. The
// legend names colours in this order.
constexpr std::array<UseLook, 11> kLooks = {{
    {ClusterUse::kFree, {0xFF, 0xFF, 0xFF}, "white free"},
    {ClusterUse::kMftZone, {0xC0, 0xE8, 0xF0}, "pale blue the free MFT zone"},
    {ClusterUse::kContiguousFile, {0x30, 0x60, 0xD0}, "blue contiguous files"},
    {ClusterUse::kDirectory, {0x20, 0xA0, 0x40}, "green directories"},
    {ClusterUse::kAttribute, {0x20, 0xB0, 0xB0}, "teal attributes"},
    {ClusterUse::kPagingFile, {0xE0, 0xC0, 0x20}, "yellow the paging file"},
    {ClusterUse::kMetadata, {0x20, 0x20, 0x20}, "black the file system's own files"},
    {ClusterUse::kMft, {0xF0, 0x80, 0x20}, "orange the MFT"},
    {ClusterUse::kUnowned, {0x70, 0x70, 0x70}, "grey allocated to nothing"},
    {ClusterUse::kFragmentedDirectory, {0xB0, 0x30, 0xB0}, "purple fragmented directories"},
    {ClusterUse::kFragmentedFile, {0xD0, 0x20, 0x20}, "red fragmented files"},
}};

Colour ColourOf(ClusterUse use) { return kLooks[static_cast<std::size_t>(use)].colour; }

}  // namespace

// Rounds up so the clusters never need more than 128 x 128 cells. For example, 20,000 clusters
// over 16,384 cells gives 2 per cell. The result is at least 1, so an empty or small list still
// divides.
std::uint64_t ClustersPerCell(std::uint64_t clusters) {
  const std::uint64_t cells = static_cast<std::uint64_t>(kCellsPerRow) * kMostRows;
  return std::max<std::uint64_t>(1, (clusters + cells - 1) / cells);
}

std::string ClusterPictureLegend(const std::vector<ClusterUse>& uses) {
  // Marks which uses occur, so each colour is named once however many clusters have it.
  std::array<bool, kLooks.size()> present{};
  for (ClusterUse use : uses) present[static_cast<std::size_t>(use)] = true;
  std::string legend;
  for (const UseLook& look : kLooks) {
    if (present[static_cast<std::size_t>(look.use)]) legend += (legend.empty() ? "" : ", ") + std::string(look.words);
  }
  return legend;
}

bool DrawClusterPicture(const std::vector<ClusterUse>& uses, const std::string& path, std::string& error) {
  const std::uint64_t perCell = ClustersPerCell(uses.size());
  // At least one cell: an empty list gives perCell 1 and a single white cell.
  const std::uint64_t cells = std::max<std::uint64_t>(1, (uses.size() + perCell - 1) / perCell);
  // For example, 20,000 clusters at 2 per cell make 10,000 cells, so 79 rows and a 769 x 475
  // image.
  const auto rows = static_cast<std::uint32_t>((cells + kCellsPerRow - 1) / kCellsPerRow);
  const std::uint32_t width = kCellsPerRow * kCellPixels + 1;
  const std::uint32_t height = rows * kCellPixels + 1;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  auto paint = [&](std::uint32_t x, std::uint32_t y, Colour colour) {
    std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    pixel[0] = colour.r;
    pixel[1] = colour.g;
    pixel[2] = colour.b;
  };
  // Everything starts grid grey. Cells overwrite only their interior, so the lines and any unused
  // cells of the last row stay grey.
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) paint(x, y, kGrid);
  }
  for (std::uint64_t cell = 0; cell < cells; ++cell) {
    ClusterUse shown = ClusterUse::kFree;
    const std::uint64_t end = std::min<std::uint64_t>(uses.size(), (cell + 1) * perCell);
    // std::max on the enum keeps the use ranked latest in ClusterUse, so one fragmented-file
    // cluster turns a whole cell red. Starting from kFree keeps a cell white only when all its
    // clusters are free.
    for (std::uint64_t cluster = cell * perCell; cluster < end; ++cluster) shown = std::max(shown, uses[cluster]);
    // The +1 skips the grid line above and to the left of each cell.
    const auto left = static_cast<std::uint32_t>(cell % kCellsPerRow) * kCellPixels + 1;
    const auto top = static_cast<std::uint32_t>(cell / kCellsPerRow) * kCellPixels + 1;
    for (std::uint32_t y = 0; y + 1 < kCellPixels; ++y) {
      for (std::uint32_t x = 0; x + 1 < kCellPixels; ++x) paint(left + x, top + y, ColourOf(shown));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng derive it from width and format. On failure, image.message holds
  // libpng's reason.
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
    error = "cannot write " + path + ": " + image.message;
    return false;
  }
  return true;
}

}  // namespace vh::tools
