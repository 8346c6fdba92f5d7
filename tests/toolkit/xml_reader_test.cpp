/*
 * Parses short inputs and compares each tree, flattened to a string by Shape, with the expected
 * one, or the error text with the expected message. The cases pin down a tolerant dialect: text
 * content is dropped, unknown entities stay as written and some elements may be left open at the
 * end. Mismatched tags and badly quoted values refuse the whole input. Separate tests cover the
 * nesting limit and repeated attribute names.
 */
#include "toolkit/markup/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace toolkit {
namespace {

// A compact picture of a tree: name[attr=value,...](children...).
std::string Shape(const XmlNode& node) {
  std::string out = node.name;
  if (!node.attributes.empty()) {
    out += '[';
    for (size_t i = 0; i < node.attributes.size(); ++i)
      out += (i ? "," : "") + node.attributes[i].first + "=" + node.attributes[i].second;
    out += ']';
  }
  if (!node.children.empty()) {
    out += '(';
    // Each child is drawn by the same function, with a blank between siblings, so nesting shows as
    // nested parentheses.
    for (size_t i = 0; i < node.children.size(); ++i) out += (i ? " " : "") + Shape(node.children[i]);
    out += ')';
  }
  return out;
}

struct Case {
  const char* what;
  std::string input;
  std::string shape;  // empty: refused
  std::string error = "";
};

TEST(XmlReader, ReadsOrRefusesEachInput) {
  // For input that ends early, the number of elements still open decides: <a><b><c/> leaves two
  // open and is accepted, while <a><b><c> leaves three and is refused.
  const Case cases[] = {
      {"plain", R"(<a x="1"><b/><c y="2"></c></a>)", "a[x=1](b c[y=2])"},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", "a"},
      {"declaration and comments skipped", "<?xml version=\"1.0\"?>\r\n<!-- c -->\n<a><!-- in <b/> --><b/></a>",
       "a(b)"},
      {"doctype-like markup skipped up to ->", "<!x ->  <a/>", "a"},
      {"five entities", R"(<a v="&amp;&lt;&gt;&quot;&apos;"/>)", "a[v=&<>\"']"},
      {"unknown entity stays", R"(<a v="&nbsp;&amp x &#65;"/>)", "a[v=&nbsp;&amp x &#65;]"},
      {"blanks kept in values", "<a v=\"  two  words \"/>", "a[v=  two  words ]"},
      {"attribute order and duplicates kept", R"(<a z="1" y="2" z="3"/>)", "a[z=1,y=2,z=3]"},
      {"names with digits, _ and :", R"(<x:a_1 b:c_2="v"/>)", "x:a_1[b:c_2=v]"},
      {"blanks around =", "<a v = \"1\"\n\tw=\"2\" />", "a[v=1,w=2]"},
      {"text content ignored", "<a>hello <b/> world &amp; more</a>", "a(b)"},
      {"single-quoted value refused", "<a v='1'/>", "", "Attribute value must be in double quotes"},
      {"value without quotes refused", "<a v=1/>", "", "Attribute value must be in double quotes"},
      {"unmatched closing tag", "<a><b></c></a>", "", "Unmatched closing tag"},
      {"end tag names compared exactly", "<a></A>", "", "Unmatched closing tag"},
      {"closing tag with nothing open", "</a>", "", "Unmatched closing tag"},
      {"unclosed root accepted", "<Res><Text id=\"a\" value=\"b\"></Text>", "Res(Text[id=a,value=b])"},
      {"definition file ending", "<Windows><Style name=\"s\"/><Windows/>", "Windows(Style[name=s] Windows)"},
      {"open direct child accepted", "<a><b><c/>", "a(b(c))"},
      {"open grandchild refused", "<a><b><c>", "", "Unexpected end of input"},
      {"end inside a start tag refused", "<a><b x=\"1\"", "", "Unexpected end of input"},
      {"unterminated value refused", "<a x=\"1/>", "", "Unterminated attribute value"},
      {"empty input", "", "", "No root element"},
      {"only a declaration", "<?xml version=\"1.0\"?>", "", "No root element"},
      {"missing element name", "< a/>", "", "Expected element name"},
      {"attribute without value", "<a b/>", "", "Expected '=' after attribute name"},
      {"content after the root ignored", "<a/><b></c>", "a"},
  };
  for (const Case& c : cases) {
    // Names the row in any failure message, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    XmlParseResult result = ParseXml(c.input);
    if (c.shape.empty()) {
      EXPECT_FALSE(result.root);
      EXPECT_EQ(result.error, c.error);
    } else {
      ASSERT_TRUE(result.root) << result.error;
      EXPECT_EQ(Shape(*result.root), c.shape);
    }
  }
}

TEST(XmlReader, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
  std::string ok, deep;
  // Exactly kMaxXmlDepth levels must still parse, so the limit itself is allowed.
  for (int i = 0; i < kMaxXmlDepth; ++i) ok += "<a>";
  for (int i = 0; i < kMaxXmlDepth; ++i) ok += "</a>";
  EXPECT_TRUE(ParseXml(ok).root);
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  XmlParseResult result = ParseXml(deep);
  EXPECT_FALSE(result.root);
  // These elements are never closed either, so the message matters: it shows that the depth
  // stopped the parse, and not the end of the input.
  EXPECT_EQ(result.error, "Elements nested too deeply");
}

TEST(XmlReader, LastAttributeOfANameWins) {
  XmlParseResult result = ParseXml(R"(<a id="1" id="2"/>)");
  // Both id attributes stay in the node's list, as the table above shows for z; the choice of the
  // last one is made by Attribute. It compares names exactly and returns null when none matches.
  ASSERT_TRUE(result.root);
  ASSERT_NE(result.root->Attribute("id"), nullptr);
  EXPECT_EQ(*result.root->Attribute("id"), "2");
  EXPECT_EQ(result.root->Attribute("ID"), nullptr);
}

}  // namespace
}  // namespace toolkit
