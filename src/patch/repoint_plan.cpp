// The repointing plan: which references into a block are rewritten and how,
// and the new image they make.

#include "repoint_plan.h"

#include <algorithm>

#include "image/rom_file.h"
#include "mega_drive.h"
#include "rewrite.h"

namespace corvalis {

namespace {

// Digits without padding, built from the lowest up; the do loop makes 0 come out as "0", not as an
// empty string.
std::string hex(std::uint64_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::string_view whereName(RefWhere where) {
  switch (where) {
    case RefWhere::Code:
      return "в коде";
    case RefWhere::Table:
      return "в таблице";
    case RefWhere::Data:
      return "в данных";
    case RefWhere::Inside:
      return "внутри инструкции, не операнд";
  }
  return "";
}

// Both ranges are inclusive: 10-1F and 1F-2F overlap, 10-1F and 20-2F do not.
bool overlaps(std::uint64_t a, std::uint64_t aLast, std::uint64_t b, std::uint64_t bLast) {
  return a <= bLast && b <= aLast;
}

// A self-relative word standing inside a range leads into it by its own
// bytes (every 00 00 word leads to itself): it tells nothing about the range.
bool blocksRange(const Reference& ref, std::uint64_t first, std::uint64_t last) {
  if (ref.where == RefWhere::Inside) return false;
  const bool selfRelative = ref.kind == RefKind::Disp16 || ref.kind == RefKind::Disp32;
  return !(selfRelative && ref.at >= first && ref.at <= last);
}

// Builds one plan from references already found. Each reference becomes a line in plan_, and the
// bytes it wants changed wait in edits_ with that line's index until all references have been
// weighed, since two of them may claim the same bytes. An instance serves one run(), which moves
// the plan out, and it keeps views of the image and the request, so both must outlive it.
class Planner {
 public:
  Planner(std::span<const std::uint8_t> image, const RepointRequest& request)
      : image_(image),
        request_(request),
        first_(request.block.first),
        last_(request.block.last),
        dest_(request.dest),
        destLast_(request.dest + request.length() - 1) {}

  // The order matters: the block is copied before edits are written into it, edits go in before
  // their result is read back, and the header is fixed last because its checksum covers everything
  // written before.
  std::variant<RepointPlan, std::string> run(const PlanReferences& refs) {
    if (auto refusal = checkDest(refs.intoDest)) return *refusal;
    refs_ = &refs;
    // The request's own answer wins; the evidence is weighed only when it gives none.
    plan_.blockIsCode = request_.code.value_or(evidenceOfCode(refs));
    buildImage();
    for (const Reference& ref : refs.intoBlock) intoBlock(ref);
    for (const TableEntry& entry : refs.tableEntries) tableEntry(entry);
    if (plan_.blockIsCode) {
      for (const Reference& ref : refs.outOfBlock) {
        // The target stays put while the operand moves, so only its distance changes. In a data
        // block such values are left as copied.
        if (inBlock(ref)) rewriteOrNot(ref, movedAt(ref), ref.target, "");
      }
    }
    applyEdits();
    for (PlanLine& line : plan_.lines) {
      if (line.status != PlanStatus::Ok) continue;
      const std::uint64_t at = line.newAt.value_or(line.at);
      // Read back from the finished image, so the line shows the bytes that are really there.
      // Lines of another status keep `after` equal to `before`.
      const std::uint8_t* p = plan_.image.data() + at;
      line.after.assign(p, p + line.before.size());
    }
    // Sorting breaks the line indexes held in edits_, so it must come after applyEdits. Lines at
    // the same offset keep the order they were added in.
    std::stable_sort(plan_.lines.begin(), plan_.lines.end(),
                     [](const PlanLine& a, const PlanLine& b) { return a.at < b.at; });
    fixHeader();
    decide();
    return std::move(plan_);
  }

 private:
  // One sure reference into the destination refuses the whole plan; the unsure ones are only
  // counted into a single warning.
  std::optional<std::string> checkDest(const std::vector<Reference>& refs) {
    std::uint64_t listed = 0;
    for (const Reference& ref : refs) {
      if (ref.target < dest_ || ref.target > destLast_ || !blocksRange(ref, dest_, destLast_)) {
        continue;
      }
      if (ref.sure) {
        return "На место назначения уже ведёт ссылка: " + std::string(refKindName(ref.kind)) +
               " по смещению " + hex(ref.at) + " на " + hex(ref.target);
      }
      ++listed;
    }
    if (listed > 0) {
      plan_.warnings.push_back("Предупреждение: на место назначения ведут найденные ссылки (" +
                               std::to_string(listed) + "), ни одна не подтверждена анализом");
    }
    return std::nullopt;
  }

  // Code found in the block: an operand or branch standing in it that the
  // analysis reached.
  bool evidenceOfCode(const PlanReferences& refs) const {
    const auto code = [this](const Reference& ref) {
      return ref.where == RefWhere::Code && ref.at >= first_ && ref.at <= last_;
    };
    return std::any_of(refs.intoBlock.begin(), refs.intoBlock.end(), code) ||
           std::any_of(refs.outOfBlock.begin(), refs.outOfBlock.end(), code);
  }

  void buildImage() {
    plan_.image.assign(image_.begin(), image_.end());
    // Bytes added past the old end get the fill value, including any padding after the moved
    // block.
    plan_.image.resize(static_cast<std::size_t>(request_.newSize(image_.size())), request_.fill);
    if (!request_.copy) {
      std::fill(plan_.image.data() + first_, plan_.image.data() + last_ + 1, request_.fill);
    }
    // Copies from the untouched input and not from plan_.image, where the old place may already be
    // filled over.
    std::copy(image_.data() + first_, image_.data() + last_ + 1, plan_.image.data() + dest_);
  }

  // The whole reference must lie in the block: with a block 1000-10FF, four bytes at 10FD end at
  // 1100 and do not count.
  bool inBlock(const Reference& ref) const {
    return ref.at >= first_ && std::uint64_t{ref.at} + ref.length - 1 <= last_;
  }
  std::uint64_t movedAt(const Reference& ref) const { return ref.at - first_ + dest_; }

  void intoBlock(const Reference& ref) {
    if (ref.kind == RefKind::Disp16) {
      // An offset table's entry counts from the table's base: weighed with
      // its table, or not at all when nobody knows that base.
      const auto listed = [&](const std::vector<std::uint32_t>& at) {
        // Needs the lists sorted, as addCodeFacts leaves them.
        return std::binary_search(at.begin(), at.end(), ref.at);
      };
      // tableEntry weighs these words against their table's base.
      if (listed(refs_->tableWords)) return;
      if (listed(refs_->unknownBase)) {
        add(ref, PlanStatus::Cannot, "база таблицы неизвестна");
        ++plan_.cannot;
        return;
      }
    }
    const bool from = inBlock(ref);
    if (ref.target == last_ + 1) {
      // Leading out of the block: an absolute one stays, a relative one in
      // a code block is adjusted with the other operands that lead out.
      if (from) return;
      PlanLine& line =
          add(ref, PlanStatus::BlockEnd, "ведёт на байт после блока; оставлена как есть");
      line.newTarget = ref.target;
      ++plan_.blockEnds;
      return;
    }
    // The target keeps its place within the block: with a block at 1000 moved to 8000, 1010
    // becomes 8010.
    const std::uint64_t newTarget = ref.target - first_ + dest_;
    // Both ends move by the same amount, so the stored distance stays right and no edit is queued.
    if (from && isRelativeKind(ref.kind)) {
      PlanLine& line = add(ref, PlanStatus::Ok, "внутри блока: переносится без изменений");
      line.newAt = movedAt(ref);
      line.newTarget = newTarget;
      return;
    }
    rewriteOrNot(ref, from ? movedAt(ref) : ref.at, newTarget, "");
  }

  // Where an offset of the old image is found after the move; outside the block it is unchanged.
  std::uint64_t moved(std::uint64_t offset) const {
    return offset >= first_ && offset <= last_ ? offset - first_ + dest_ : offset;
  }

  // An entry counting from its table's base: its new value is the distance
  // from where the base will be to where its target will be.
  void tableEntry(const TableEntry& entry) {
    const Reference& ref = entry.ref;
    const bool targetMoves = ref.target >= first_ && ref.target <= last_;
    const bool baseMoves = entry.base >= first_ && entry.base <= last_;
    // A table moved in a data block is copied as it is.
    if (!targetMoves && !(baseMoves && plan_.blockIsCode)) return;
    const bool moves = inBlock(ref);
    const std::uint64_t newAt = moves ? movedAt(ref) : ref.at;
    // Signed 64 bits hold a negative or too large distance exactly, so the range check below can
    // see it. With a base at 1000, a target moved to 8200 gives 7200, which fits; one moved to
    // A000 gives 9000, which does not.
    const std::int64_t value =
        static_cast<std::int64_t>(moved(ref.target)) - static_cast<std::int64_t>(moved(entry.base));
    const auto setLine = [&](PlanLine& line) {
      line.newTarget = moved(ref.target);
      if (moves) line.newAt = newAt;
    };
    const std::uint16_t old = static_cast<std::uint16_t>(ref.bytes[0] << 8 | ref.bytes[1]);
    const std::string base = "от базы таблицы " + hex(moved(entry.base));
    // Tested before the unsure check, so an entry that needs no change does not hold up the plan.
    if (value == static_cast<std::int16_t>(old)) {
      setLine(add(ref, PlanStatus::Ok, "смещение " + base + " не меняется"));
      return;
    }
    if (leftUnsure(ref, setLine)) return;
    std::string cannot;
    // The moved block is copied over this entry's bytes, so writing there would damage the block.
    if (!moves && overlaps(ref.at, ref.at + 1ull, dest_, destLast_)) {
      cannot = "стоит на месте назначения и будет затёрта блоком";
    } else if (value < -0x8000 || value > 0x7FFF) {
      cannot = "смещение " + base + " не помещается в слово";
    }
    if (!cannot.empty()) {
      setLine(add(ref, PlanStatus::Cannot, cannot));
      ++plan_.cannot;
      return;
    }
    ByteEdit edit;
    edit.at = newAt;
    edit.length = 2;
    // High byte first, as the 68000 stores words: -2 becomes FF FE.
    edit.bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> 8);
    edit.bytes[1] = static_cast<std::uint8_t>(value);
    // add() has not run yet, so the current size is the index the new line will get. Adding the
    // line first would tie the edit to the wrong one.
    edits_.push_back({plan_.lines.size(), edit});
    setLine(add(ref, PlanStatus::Ok, "смещение " + base));
    ++plan_.rewritten;
  }

  // A reference neither sure nor in a place the user accepts: shown as
  // unsure, left as it is, and counted. False for every other.
  template <typename SetLine>
  bool leftUnsure(const Reference& ref, const SetLine& setLine) {
    const bool accepted = std::find(request_.accepted.begin(), request_.accepted.end(),
                                    ref.where) != request_.accepted.end();
    // Either is enough: the analysis confirmed the reference, or the user accepted its kind of
    // place.
    if (ref.sure || accepted) return false;
    std::string reason = "не подтверждена: " + std::string(whereName(ref.where));
    if (request_.skipUnsure) reason += "; оставлена как есть (--skip-unsure)";
    PlanLine& line = add(ref, PlanStatus::Unsure, reason);
    setLine(line);
    // Overrides what setLine put there: the bytes stay, so the reference still leads to its old
    // target. The new offset remains for one copied along with the block.
    line.newTarget = ref.target;
    ++plan_.unsure;
    return true;
  }

  // Ends in one of three ways: an unsure line, a line that cannot be rewritten with its reason, or
  // an Ok line with its edits queued. `newAt` is where the reference will stand, which decides the
  // distance a relative one needs.
  void rewriteOrNot(const Reference& ref, std::uint64_t newAt, std::uint64_t newTarget,
                    std::string note) {
    const bool moves = inBlock(ref);
    const auto setLine = [&](PlanLine& line) {
      line.newTarget = newTarget;
      if (moves) line.newAt = newAt;
    };
    if (leftUnsure(ref, setLine)) return;
    const std::uint64_t refLast = std::uint64_t{ref.at} + ref.length - 1;
    std::variant<std::vector<ByteEdit>, std::string> result;
    // Not wholly inside yet touching the block, so the move would take only part of its bytes.
    if (!moves && overlaps(ref.at, refLast, first_, last_)) {
      result = std::string("пересекает границу блока");
    } else if (!moves && overlaps(ref.at, refLast, dest_, destLast_)) {
      result = std::string("стоит на месте назначения и будет затёрта блоком");
    } else {
      // Gives either the byte edits or the reason there can be none.
      result = rewriteReference(ref, newAt, newTarget, request_.base);
    }
    if (auto* reason = std::get_if<std::string>(&result)) {
      PlanLine& line = add(ref, PlanStatus::Cannot, *reason);
      setLine(line);
      ++plan_.cannot;
      return;
    }
    for (const ByteEdit& edit : std::get<std::vector<ByteEdit>>(result)) {
      // The index of the line added below, once its note is settled.
      edits_.push_back({plan_.lines.size(), edit});
    }
    // Long operands in code get a note that tells plain numbers from addresses, since a number may
    // match an offset in the block by chance. Other references name the place they were accepted
    // for when they are not sure.
    if (ref.where == RefWhere::Code && !ref.isInstruction()) {
      const bool immediate =
          std::binary_search(refs_->immediates.begin(), refs_->immediates.end(), ref.at);
      note = immediate ? "непосредственное число в коде" : "адрес в коде (операнд инструкции)";
    } else if (!ref.sure) {
      note = std::string("принята: ") + std::string(whereName(ref.where));
    }
    setLine(add(ref, PlanStatus::Ok, std::move(note)));
    ++plan_.rewritten;
  }

  // Two references read from the same bytes (a chance one among them) may
  // want them different: the later is not written.
  void applyEdits() {
    struct Byte {
      std::uint64_t at;
      std::uint8_t value;
      std::size_t line;
    };
    std::vector<Byte> bytes;
    bytes.reserve(edits_.size() * 2);
    for (const auto& [line, edit] : edits_) {
      // Split into single bytes so that edits of different lengths that only partly overlap can be
      // compared.
      for (std::uint8_t i = 0; i < edit.length; ++i)
        bytes.push_back({edit.at + i, edit.bytes[i], line});
    }
    // A stable sort leaves claims on one byte in the order they were queued, so the earliest
    // reference comes first.
    std::stable_sort(bytes.begin(), bytes.end(),
                     [](const Byte& a, const Byte& b) { return a.at < b.at; });
    std::vector<bool> conflicts(plan_.lines.size());
    // The first reference to claim a byte keeps it.
    std::size_t claimed = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if (bytes[i].at != bytes[claimed].at) {
        claimed = i;
      } else if (bytes[i].value != bytes[claimed].value) {
        // Agreeing on a value is no conflict. If one line wants 12 at offset 2000 and a later one
        // wants 34, the later line is marked.
        conflicts[bytes[i].line] = true;
      }
    }
    for (const auto& [line, edit] : edits_) {
      // One clashing byte holds back all edits of its line, so no reference is left half written.
      if (!conflicts[line])
        std::copy_n(edit.bytes.begin(), edit.length, plan_.image.data() + edit.at);
    }
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
      if (!conflicts[i]) continue;
      plan_.lines[i].status = PlanStatus::Cannot;
      plan_.lines[i].reason = "другая ссылка на тех же байтах требует иного значения";
      // A line with edits was counted as rewritten when it was queued, so the count moves over to
      // the other side.
      --plan_.rewritten;
      ++plan_.cannot;
    }
  }

  // The returned reference lasts only until the next add(), which may reallocate the lines.
  // Callers finish the line at once.
  PlanLine& add(const Reference& ref, PlanStatus status, std::string reason) {
    PlanLine line;
    line.at = ref.at;
    line.kind = refKindName(ref.kind);
    line.oldTarget = ref.target;
    line.newTarget = ref.target;
    const auto bytes = ref.byteSpan();
    line.before.assign(bytes.begin(), bytes.end());
    line.after = line.before;
    line.status = status;
    line.reason = std::move(reason);
    plan_.lines.push_back(std::move(line));
    return plan_.lines.back();
  }

  void headerLine(std::uint32_t at, std::vector<std::uint8_t> before,
                  std::vector<std::uint8_t> after, std::string reason) {
    PlanLine line;
    line.at = at;
    line.kind = "checksum";
    line.before = std::move(before);
    line.after = std::move(after);
    line.reason = std::move(reason);
    plan_.lines.push_back(std::move(line));
  }

  void fixHeader() {
    // Auto looks at the input image for the "SEGA" mark; On fixes the header without asking for
    // it.
    const bool wanted = request_.checksum == ChecksumMode::On ||
                        (request_.checksum == ChecksumMode::Auto && isMegaDriveImage(image_));
    if (!wanted || plan_.image.size() < kMdSummedFrom) return;
    const auto bytesAt = [this](std::uint32_t at, std::size_t n) {
      const std::uint8_t* p = plan_.image.data() + at;
      return std::vector<std::uint8_t>(p, p + n);
    };
    // Both fields are saved first, because the fix writes over them in place.
    const auto romEndBefore = bytesAt(kMdRomEndAt, 4);
    const auto sumBefore = bytesAt(kMdChecksumAt, 2);
    const HeaderFix fix = fixMegaDriveHeader(plan_.image, image_.size());
    plan_.checksumFixed = true;
    // Added after the sort, so header lines stand at the end of the plan whatever their offset.
    headerLine(kMdChecksumAt, sumBefore, bytesAt(kMdChecksumAt, 2),
               "контрольная сумма Mega Drive: сумма слов с 200 до конца образа");
    if (fix.romEndChanged) {
      headerLine(kMdRomEndAt, romEndBefore, bytesAt(kMdRomEndAt, 4),
                 "конец ПЗУ в заголовке: образ вырос");
    }
  }

  // Leaves the refusal empty when nothing stands in the way. Unsure references and those that
  // cannot be rewritten are waived by separate options, and the plan keeps its lines either way,
  // so the user can see what was refused.
  void decide() {
    std::vector<std::string> why;
    if (plan_.unsure > 0 && !request_.skipUnsure) {
      why.push_back("не подтверждённых ссылок: " + std::to_string(plan_.unsure) +
                    " (укажите --where или --skip-unsure)");
    }
    if (plan_.cannot > 0 && !request_.force) {
      why.push_back("ссылок, которые нельзя переписать: " + std::to_string(plan_.cannot) +
                    " (--force оставит их как есть)");
    }
    for (std::size_t i = 0; i < why.size(); ++i) {
      plan_.refusal += (i == 0 ? "" : "; ") + why[i];
    }
  }

  std::span<const std::uint8_t> image_;
  const RepointRequest& request_;
  std::uint64_t first_;
  std::uint64_t last_;
  std::uint64_t dest_;
  std::uint64_t destLast_;
  RepointPlan plan_;
  const PlanReferences* refs_ = nullptr;
  std::vector<std::pair<std::size_t, ByteEdit>> edits_;  // with their line
};

}  // namespace

// The image grows only when the moved block runs past its end, and then to a whole number of
// units. With size 80000, a block of 100 bytes at 80000 and a unit of 10000, all hexadecimal, the
// end 80100 rounds up to 90000. A unit of 0 counts as 1.
std::uint64_t RepointRequest::newSize(std::uint64_t size) const {
  const std::uint64_t end = std::uint64_t{dest} + length();
  if (end <= size) return size;
  const std::uint64_t unit = std::max<std::uint32_t>(sizeUnit, 1);
  return (end + unit - 1) / unit * unit;
}

std::string_view planStatusName(PlanStatus status) {
  switch (status) {
    case PlanStatus::Ok:
      return "ок";
    case PlanStatus::Cannot:
      return "нельзя";
    case PlanStatus::Unsure:
      return "не уверен";
    case PlanStatus::BlockEnd:
      return "конец блока";
  }
  return "";
}

// Checks what the planner takes for granted when it copies: the block lies in the image and the
// destination neither overlaps it nor runs past the size limit. Call it before planRepoint, which
// does not repeat these checks.
std::optional<std::string> checkRepointRequest(std::span<const std::uint8_t> image,
                                               const RepointRequest& request) {
  const OffsetRange& block = request.block;
  if (block.last >= image.size()) {
    return "Блок " + hex(block.first) + "-" + hex(block.last) +
           " выходит за конец образа (размер " + hex(image.size()) + ")";
  }
  if ((request.dest & 1) != 0) {
    return "Место назначения " + hex(request.dest) +
           " нечётное: 68000 читает слова с чётных адресов";
  }
  // Computed in 64 bits, so a destination near the top of the 32-bit range does not wrap and pass
  // the limit.
  const std::uint64_t destLast = std::uint64_t{request.dest} + request.length() - 1;
  if (destLast >= kMaxImageSize) {
    return "Место назначения " + hex(request.dest) + " слишком далеко: блок не поместится";
  }
  if (overlaps(request.dest, destLast, block.first, block.last)) {
    return "Место назначения " + hex(request.dest) + "-" + hex(destLast) + " перекрывает блок " +
           hex(block.first) + "-" + hex(block.last);
  }
  return std::nullopt;
}

// Gathers three lists: references into the destination, into the block or the byte after it, and
// the block's own relative operands that lead elsewhere. The first two come from one search split
// by target.
PlanReferences findPlanReferences(std::span<const std::uint8_t> image,
                                  const RepointRequest& request) {
  PlanReferences out;
  const std::uint32_t first = request.block.first;
  const std::uint32_t last = request.block.last;
  const auto destLast = static_cast<std::uint32_t>(request.dest + request.length() - 1);

  RefsQuery query;
  query.kinds = request.kinds;
  query.base = request.base;
  query.targets = {{first, last + 1}, {request.dest, destLast}};
  for (Reference& ref : findReferences(image, query)) {
    // A self-relative 0 leads to itself: padding, never a pointer to move.
    if ((ref.kind == RefKind::Disp16 || ref.kind == RefKind::Disp32) && ref.target == ref.at)
      continue;
    // With DEST right after the block, the byte after it is both.
    if (ref.target >= request.dest && ref.target <= destLast) out.intoDest.push_back(ref);
    // Moved only after the copy above, since one reference may belong to both lists.
    if (ref.target >= first && ref.target <= last + 1) out.intoBlock.push_back(std::move(ref));
  }

  // The block's own operands leading anywhere else; only the relative ones
  // change when it moves.
  RefsQuery own;
  own.kinds = RefKinds();
  for (const RefKind kind : {RefKind::Pc, RefKind::Branch}) {
    if (request.kinds.has(kind)) own.kinds = own.kinds.with(kind);
  }
  // The places are limited to the block and the targets to everything on either side of it.
  own.within = {request.block};
  // The two tests keep first - 1 and last + 1 from wrapping at the ends of the 32-bit range.
  if (first > 0) own.targets.push_back({0, first - 1});
  // The byte just after the block is a target here as well as in the first search: the planner
  // drops it from that list when the reference stands in the block, and adjusts it from this one
  // if the block is code.
  if (last < 0xFFFFFFFF) own.targets.push_back({last + 1, 0xFFFFFFFF});
  if (!own.kinds.empty() && !own.targets.empty()) out.outOfBlock = findReferences(image, own);
  return out;
}

std::variant<RepointPlan, std::string> planRepoint(std::span<const std::uint8_t> image,
                                                   const RepointRequest& request,
                                                   const PlanReferences& refs) {
  return Planner(image, request).run(refs);
}

}  // namespace corvalis
