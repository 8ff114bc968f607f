// rivo-pcsc-card: a Mifare Classic 1K card on vsmartcard's virtual PC/SC reader.
//
//   rivo-pcsc-card --port 35963 [--image card.json] [--atr HEX] [--remove-after N]
//                  [--replace-with other.json]
//
// The card is a card image of the virtual reader (RIVO_VCARD or --image; make
// one with `rivo-vcard place`), so the same card can lie on either reader. Every
// change the reader makes is saved to the image before the reader hears the
// answer. The card stays on the reader until vpcd goes away or the program is
// stopped; --remove-after N takes it off when the reader sends command N+1
// (unanswered, as a card pulled mid-command), and --replace-with then puts
// another card on the reader in its place.
#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>
#include <string>

#include "sim/pcsc_card/contactless_card.h"
#include "sim/pcsc_card/vpcd_link.h"
#include "sim/reader/card_image.h"

namespace {

using namespace rivo::vcard;

struct Options {
  std::string host = "127.0.0.1";
  int port = 35963;
  std::string image;
  std::string atr_text;
  int remove_after = -1;
  std::string replace_with;
  double wait_seconds = 10;
};

std::optional<Bytes> ParseHex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char ch : text) {
    if (std::isxdigit(static_cast<unsigned char>(ch)))
      digits += ch;
    else if (ch != ' ' && ch != ':')
      return std::nullopt;
  }
  if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A card as it lies on a reader: the image's memory, no session.
bool SameMemory(const MifareCard& a, const MifareCard& b) { return a.GetState().memory == b.GetState().memory; }

// Serves one card until it is taken off: 0 when vpcd went away or the card was
// removed as asked, 1 on a failure.
int Serve(const Options& options, const std::string& image, const Bytes& atr, int remove_after) {
  LoadedImage loaded = LoadCardImage(image);
  if (loaded.status != ImageStatus::kOk) {
    std::cerr << "rivo-pcsc-card: no card image at " << image << (loaded.error.empty() ? "" : ": " + loaded.error)
              << "\n";
    return 1;
  }
  ContactlessCard card(*loaded.card, atr);
  VpcdLink link;
  const auto wait = std::chrono::milliseconds(static_cast<long>(options.wait_seconds * 1000));
  if (const std::string error = link.Connect(options.host, options.port, wait); !error.empty()) {
    std::cerr << "rivo-pcsc-card: " << error << "\n";
    return 1;
  }
  int answered = 0;
  while (const std::optional<Bytes> message = link.Receive()) {
    if (message->size() == 1) {
      if ((*message)[0] == kVpcdAtr) {
        if (!link.Send(card.Atr())) return 0;
      } else {
        card.PowerCycle();
      }
      continue;
    }
    if (remove_after >= 0 && answered >= remove_after) return 0;
    const MifareCard before = card.Card();
    const Bytes answer = card.Answer(*message);
    if (!SameMemory(before, card.Card())) {
      MifareCard saved = card.Card();
      saved.Select();
      if (const std::string error = SaveCardImage(image, saved); !error.empty()) {
        std::cerr << "rivo-pcsc-card: " << error << "\n";
        return 1;
      }
    }
    ++answered;
    if (!link.Send(answer)) return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"A Mifare Classic 1K card on vsmartcard's virtual PC/SC reader (vpcd)"};
  app.add_option("--host", options.host, "where vpcd listens")->capture_default_str();
  app.add_option("--port", options.port, "vpcd's port (its reader.conf entry)")->capture_default_str();
  app.add_option("--image", options.image, "the card image (default: RIVO_VCARD, else the user's data folder)");
  app.add_option("--atr", options.atr_text, "the ATR the reader reports, in hex (default: Mifare Classic 1K)");
  app.add_option("--remove-after", options.remove_after, "take the card off when command N+1 arrives");
  app.add_option("--replace-with", options.replace_with, "then put the card of this image on the reader");
  app.add_option("--wait", options.wait_seconds, "seconds to wait for vpcd to listen")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  if (options.image.empty()) options.image = DefaultImagePath();
  Bytes atr = kMifare1KAtr;
  if (!options.atr_text.empty()) {
    const std::optional<Bytes> parsed = ParseHex(options.atr_text);
    if (!parsed || parsed->size() > 33) {
      std::cerr << "rivo-pcsc-card: --atr \"" << options.atr_text << "\" is not an ATR in hex (2 to 33 bytes)\n";
      return 2;
    }
    atr = *parsed;
  }
  if (const int rc = Serve(options, options.image, atr, options.remove_after); rc != 0) return rc;
  if (options.replace_with.empty()) return 0;
  return Serve(options, options.replace_with, atr, -1);
}
