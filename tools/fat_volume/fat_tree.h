// Every directory entry of a FAT volume, found by walking the directory tree
// from the root: short and long names, attributes, size and the cluster
// chain. The walk never leaves the volume, never follows a directory twice,
// and says what it could not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat_chain.h"
#include "fat_image.h"

namespace vh::fat {

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolumeLabel = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

struct TreeEntry {
  std::string path;       // "/" for the root, else "/Long Folder/readme.txt"
  std::string shortName;  // "AVERYL~1.TXT", as stored (upper case)
  std::string longName;   // empty when the entry has none
  std::uint8_t attributes = 0;
  bool isDirectory = false;
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;
  Chain chain;  // empty for an empty file and for FAT16's root
};

struct Tree {
  std::vector<TreeEntry> entries;     // the root first, then depth first
  std::vector<std::string> problems;  // entries or directories that could not be read, one line each
};

Tree WalkTree(const FatImage& image);

}  // namespace vh::fat
