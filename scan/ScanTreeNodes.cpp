/*
 * Translates one running node number into a block and an offset, so blocks are moved in whole
 * instead of being merged.
 */
#include "scan/ScanTreeNodes.h"

#include <limits>
#include <new>
#include <utility>

uint32_t ScanTreeNodes::AddBlock(std::vector<Node> nodes, RecordNames names) {
  const auto first = static_cast<uint32_t>(where_.size());
  if (nodes.size() > std::numeric_limits<uint32_t>::max() - where_.size()) throw std::bad_alloc();
  const auto block = static_cast<uint32_t>(blocks_.size());
  // With 5 nodes held, a block of 3 takes numbers 5 to 7 and the call returns 5.
  for (size_t k = 0; k < nodes.size(); ++k) where_.push_back(Place{block, static_cast<uint32_t>(k)});
  blocks_.push_back(Block{std::move(nodes), std::move(names)});
  return first;
}

ScanTreeNodes::Node& ScanTreeNodes::operator[](uint32_t index) {
  const Place place = where_.at(index);
  return blocks_[place.block].nodes[place.offset];
}

const ScanTreeNodes::Node& ScanTreeNodes::operator[](uint32_t index) const {
  const Place place = where_.at(index);
  return blocks_[place.block].nodes[place.offset];
}

std::string_view ScanTreeNodes::Name(uint32_t index) const {
  const Place place = where_.at(index);
  const Block& block = blocks_[place.block];
  // A Ref counts from the start of its own block's names, so it has to be resolved there.
  return block.names.View(block.nodes[place.offset].record.name);
}
