#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "refs/refs.h"

namespace corvalis {

enum class ChecksumMode { Auto, On, Off };

// What the user asked: move (or copy) a block and repoint what leads into it.
struct RepointRequest {
  OffsetRange block;
  std::uint32_t dest = 0;
  bool copy = false;  // the old bytes stay
  RefKinds kinds = RefKinds::defaults();
  std::uint32_t base = 0;
  // Where a reference must stand to be rewritten without being sure.
  std::vector<RefWhere> accepted = {RefWhere::Code, RefWhere::Table};
  bool skipUnsure = false;
  // Whether the block is code; empty: as the evidence says.
  std::optional<bool> code;
  std::uint8_t fill = 0xFF;
  bool force = false;
  ChecksumMode checksum = ChecksumMode::Auto;
  // A grown image is padded with `fill` to a multiple of this: the whole
  // blocks or words its layout stores.
  std::uint32_t sizeUnit = 1;

  std::uint64_t length() const { return std::uint64_t{block.last} - block.first + 1; }
  // The new image's size for an image of `size` bytes.
  std::uint64_t newSize(std::uint64_t size) const;
};

// A word entry of an offset table: it counts from the table's base (a
// switch's jump base), not from its own place.
struct TableEntry {
  Reference ref;  // disp16, its target the base plus the entry
  std::uint32_t base = 0;
};

// The references a plan weighs, as the search found them, with whatever
// evidence (where, sure) the analysis or the caller gave them.
struct PlanReferences {
  std::vector<Reference> intoBlock;   // to the block and to the byte after it
  std::vector<Reference> intoDest;    // to where the block will go
  std::vector<Reference> outOfBlock;  // PC-relative and branches in the block leading out
  // From the code analysis (addCodeFacts); empty without one.
  std::vector<TableEntry> tableEntries;  // leading into the block, or counted from a base in it
  // Words of intoBlock's disp16 hits (sorted) that are entries of an offset
  // table: read from their own place they mean nothing. `tableWords` are in
  // a table whose base is known (tableEntries has them when they matter),
  // `unknownBase` in one whose base is not.
  std::vector<std::uint32_t> tableWords;
  std::vector<std::uint32_t> unknownBase;
  // Longs in code (sorted) that their instruction takes as an immediate
  // number (MOVE.L #n,D0), not as an address (JSR, MOVEA.L #, LEA).
  std::vector<std::uint32_t> immediates;
};

enum class PlanStatus { Ok, Cannot, Unsure, BlockEnd };

// One line of the plan.
struct PlanLine {
  std::uint32_t at = 0;                // in the input image
  std::optional<std::uint64_t> newAt;  // for one that moves with the block
  std::string kind;                    // a reference kind's name, or "checksum"
  std::uint64_t oldTarget = 0;
  std::uint64_t newTarget = 0;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  PlanStatus status = PlanStatus::Ok;
  std::string reason;
};

struct RepointPlan {
  std::vector<PlanLine> lines;      // by offset; header fixes last
  std::vector<std::uint8_t> image;  // the new image, complete even when refused
  bool blockIsCode = false;
  bool checksumFixed = false;
  std::uint64_t rewritten = 0;
  std::uint64_t cannot = 0;
  std::uint64_t unsure = 0;
  std::uint64_t blockEnds = 0;
  std::vector<std::string> warnings;
  // Why nothing may be written; empty when it may.
  std::string refusal;
};

// The request's own faults against the image: a block past the end, an odd
// DEST or one overlapping the block. Russian; nothing when none.
std::optional<std::string> checkRepointRequest(std::span<const std::uint8_t> image,
                                               const RepointRequest& request);

// The references the plan needs, found in two passes over the image.
PlanReferences findPlanReferences(std::span<const std::uint8_t> image,
                                  const RepointRequest& request);

// The plan and the new image, or the message (Russian) refusing the DEST
// that a sure reference already leads into.
std::variant<RepointPlan, std::string> planRepoint(std::span<const std::uint8_t> image,
                                                   const RepointRequest& request,
                                                   const PlanReferences& refs);

std::string_view planStatusName(PlanStatus status);

}  // namespace corvalis
