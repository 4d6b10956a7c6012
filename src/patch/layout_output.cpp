/*
 * Turns a finished image back into files of the input's layout, and makes a patch for each input
 * file. Both steps return a Russian message in place of their result when the layout or the patch
 * format cannot hold it.
 */
#include "layout_output.h"

#include "bps_writer.h"
#include "ips_writer.h"
#include "layouts/layouts.h"

namespace corvalis {

std::string layoutNotWritable(LayoutKind kind) {
  return "Исполняемый файл (" + std::string(layoutTitle(kind)) +
         ") не записать заново: его образ — не байты файла (заголовок, перемещения, bss); "
         "доступен только план";
}

std::variant<std::vector<FileBytes>, std::string> newLayoutFiles(
    LayoutKind kind, std::span<const std::uint8_t> image, std::span<const std::uint8_t> original) {
  auto encoded = encodeImage(kind, image, original);
  if (!encoded) return layoutNotWritable(kind);
  std::vector<FileBytes> out;
  out.push_back(std::move(encoded->file));
  // The odd half goes second, because layoutPatches matches inputs and outputs by index.
  if (kind == LayoutKind::Pair) out.push_back(std::move(encoded->odd));
  return out;
}

std::variant<std::vector<std::string>, std::string> layoutPatches(
    const std::vector<std::span<const std::uint8_t>>& inputs, const std::vector<FileBytes>& outputs,
    bool bps) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
    if (bps) {
      out.push_back(writeBps(inputs[i], outputs[i]));
      continue;
    }
    auto ips = writeIps(inputs[i], outputs[i]);
    // One file too large for IPS drops the patches already made, so the caller gets either the
    // full set or the message.
    if (!ips) return std::string("Файл больше 16 МиБ не описать патчем IPS: выберите BPS");
    out.push_back(std::move(*ips));
  }
  return out;
}

}  // namespace corvalis
