// Every generated fixture (tests/push/fixtures, written by
// scripts/gen_push_fixtures.py from xml2wbxml output and Python codecs) parses
// to its expected puts, and every truncation of it is read safely.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "push/push_puts.h"
#include "push_test_util.h"
#include "wapstack/push.h"

using namespace pushtest;
using namespace wapstack::push;
namespace fs = std::filesystem;

namespace {

struct Fixture {
  std::string name, kind;
  Bytes data;
  int32_t result = 0;
  std::string json;
};

std::vector<Fixture> loadFixtures() {
  std::vector<Fixture> out;
  for (const char* kind : {"si", "sl", "co"}) {
    fs::path dir = fs::path(WAPSTACK_SOURCE_DIR) / "tests" / "push" / "fixtures" / kind;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".wbxml") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      Fixture fx;
      fx.name = f.stem().string();
      std::ifstream in(f, std::ios::binary);
      fx.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      fs::path expectPath = f;
      std::ifstream expect(expectPath.replace_extension(".expect"));
      std::string header, parser;
      std::getline(expect, header);
      expect >> parser >> fx.result;
      expect.ignore(1);
      std::getline(expect, fx.json);
      fx.kind = parser;
      out.push_back(std::move(fx));
    }
  }
  return out;
}

// Result and puts JSON of one parse of an exact-size copy of bytes.
struct Outcome {
  int32_t result;
  std::string json;
  std::vector<std::string> strings;  // the record's string fields ("" for null)
};

Outcome parse(const std::string& kind, const Bytes& bytes) {
  Exact e(bytes);
  Outcome o{};
  PutList puts;
  auto s = [](const char* v) { return std::string(v ? v : ""); };
  if (kind == "sl") {
    SLNode* node = nullptr;
    o.result = PUSH_ParseSL(e.data.get(), &e.size, &node);
    if (node) {
      buildSlPuts(*node, puts);
      o.json = putsToJson(puts);
      o.strings = {s(node->href), s(node->content)};
    }
    PUSH_FreeSLNode(node);
    EXPECT_EQ(node != nullptr, o.result == 1);
  } else if (kind == "si") {
    SINode* node = nullptr;
    o.result = PUSH_ParseSI(e.data.get(), &e.size, &node);
    if (node) {
      buildSiPuts(*node, puts);
      o.json = putsToJson(puts);
      o.strings = {s(node->href), s(node->content)};
    }
    PUSH_FreeSINode(node);
    EXPECT_EQ(node != nullptr, o.result == 1);
  } else {
    CONode* node = nullptr;
    o.result = PUSH_ParseCO(e.data.get(), &e.size, &node);
    if (node) {
      buildCoPuts(*node, nullptr, 0, puts);
      o.json = putsToJson(puts);
      o.strings = {s(node->objectUri), s(node->serviceUri), s(node->content)};
    }
    SVC_co_free(node);
    EXPECT_EQ(node != nullptr, o.result == 1);
  }
  return o;
}

TEST(PushFixtures, ParseToExpectedPuts) {
  auto fixtures = loadFixtures();
  ASSERT_GT(fixtures.size(), 100u);
  for (const auto& fx : fixtures) {
    SCOPED_TRACE(fx.name);
    Outcome o = parse(fx.kind, fx.data);
    EXPECT_EQ(o.result, fx.result);
    EXPECT_EQ(o.json, fx.json);
  }
}

// Every cut: no read past the cut (ASan), no node on a failure (checked in
// parse), nothing leaked. A cut that only drops closing ENDs, or attributes
// after the last one read, is read as far as it goes and succeeds, as a
// document whose data ends inside its element does; any other cut fails.
TEST(PushFixtures, TruncatedAtEveryLength) {
  for (const auto& fx : loadFixtures()) {
    SCOPED_TRACE(fx.name);
    for (size_t cut = 0; cut < fx.data.size(); ++cut)
      parse(fx.kind, Bytes(fx.data.begin(), fx.data.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
}

}  // namespace
