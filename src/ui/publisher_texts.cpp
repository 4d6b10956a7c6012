/*
 * Joins the publisher settings, macros fixed at build time, with constant words to form the
 * window's texts and link addresses. A fresh string is built on each call.
 */
#include "publisher_texts.h"

#include "image/program_facts.h"
#include "ui_texts.h"

namespace corvalis {

std::string windowCaption() {
  return publisherName() + " Corvalis";
}

std::string publisherName() {
  return CORVALIS_PUBLISHER_NAME;
}

std::string aboutText() {
  const std::string site = CORVALIS_PUBLISHER_SITE;
  return publisherName() + " Corvalis " + std::string(ui_texts::kVersionWord) + " " +
         std::string(programVersion()) + " \n\n" + std::string(ui_texts::kOurSite) + site + " \n" +
         std::string(ui_texts::kOurForum) + site + "/forum";
}

std::string siteLinkAddress() {
  return CORVALIS_PUBLISHER_LINK;
}

// The path starts with its own slash, so a site setting that ended in one would put two in the
// address.
std::string instructionsAddress() {
  return std::string(CORVALIS_PUBLISHER_SITE) +
         "/forum/index.php?/topic/353-instruktciiu-po-primeneniiu-corvalis/?p=3512";
}

}  // namespace corvalis
