/*
 * UTF-8 coding, case mapping, URL escaping, address parsing, version ordering and plain string
 * operations are checked against exact results. Non-ASCII text is written as byte escapes, so the
 * bytes under test do not depend on the source encoding. Malformed input is tried beside good
 * input: UTF-8 decoding substitutes a replacement character, unescaping copies what it cannot
 * read, and the Uri and Version parsers return an empty result. The tests share no state and can
 * run in any order.
 */
#include "engine/text/Case.h"
#include "engine/text/TextUtil.h"
#include "engine/text/Uri.h"
#include "engine/text/Url.h"
#include "engine/text/Utf8.h"
#include "engine/text/Version.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesEncodesAndCounts) {
    // The characters take one, two, three and four bytes, so each UTF-8 length is exercised.
    std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
    EXPECT_TRUE(engine::utf8::IsValid(text));
    EXPECT_EQ(engine::utf8::Length(text), 4u);
    // The four-byte character needs a surrogate pair in UTF-16, so the count is 3 + 2 = 5.
    EXPECT_EQ(engine::utf8::Utf16Length(text), 5u);
    // Start and count are in code points, not bytes: two characters from index 1 are five bytes.
    EXPECT_EQ(engine::utf8::Substring(text, 1, 2), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(engine::utf8::Substring(text, 3), "\xF0\x9F\x98\x80");
    // A start past the end gives empty text, where std::string::substr would throw.
    EXPECT_EQ(engine::utf8::Substring(text, 10), "");
    EXPECT_EQ(engine::utf8::FromCodePoints(engine::utf8::ToCodePoints(text)), text);
    EXPECT_EQ(engine::utf8::FromUtf16(engine::utf8::ToUtf16(text)), text);
    EXPECT_EQ(engine::utf8::Encode(0x20AC), "\xE2\x82\xAC");
    // A lone surrogate has no UTF-8 form, so it is encoded as U+FFFD.
    EXPECT_EQ(engine::utf8::Encode(0xD800), "\xEF\xBF\xBD");
}

TEST(Utf8, RejectsInvalidSequencesOneByteAtATime) {
    // These are a stray continuation byte, sequences cut short, an overlong form, an encoded
    // surrogate, a value above U+10FFFF and a byte that UTF-8 never uses.
    const char* bad[] = {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xFF"};
    for (const char* b : bad) {
        EXPECT_FALSE(engine::utf8::IsValid(b)) << engine::utf8::Sanitize(b);
        size_t pos = 0;
        char32_t cp;
        EXPECT_FALSE(engine::utf8::Decode(b, pos, cp));
        // Only one byte is consumed however long the bad sequence looks, so decoding resumes at
        // the very next byte and cannot swallow a valid character there.
        EXPECT_EQ(pos, 1u);
        EXPECT_EQ(cp, engine::utf8::kReplacement);
    }
    // The literals are split because a hex escape takes in every hex digit that follows, and "b"
    // is one.
    EXPECT_EQ(engine::utf8::Sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Case, MapsTheScriptsOfOurLanguages) {
    struct Pair {
        const char* lower;
        const char* upper;
    };
    // Each row is mapped in both directions, so only letters with a one-to-one mapping belong
    // here. Letters such as ß are checked separately below.
    const Pair pairs[] = {
        {"hello, world 1", "HELLO, WORLD 1"},
        {"\xC3\xA0\xC3\xA9\xC3\xB6\xC3\xBE", "\xC3\x80\xC3\x89\xC3\x96\xC3\x9E"},            // àéöþ
        {"\xC4\x8D\xC5\x99\xC5\xBE\xC4\x9B\xC5\xAF", "\xC4\x8C\xC5\x98\xC5\xBD\xC4\x9A\xC5\xAE"},  // čřžěů
        {"\xCE\xB1\xCE\xB2\xCE\xAC\xCF\x89", "\xCE\x91\xCE\x92\xCE\x86\xCE\xA9"},            // αβάω
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD1\x91", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2\xD0\x81"},  // привет + ё
        {"\xC6\xA1\xC6\xB0\xE1\xBA\xA1\xE1\xBB\xB9", "\xC6\xA0\xC6\xAF\xE1\xBA\xA0\xE1\xBB\xB8"},  // ơưạỹ
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(engine::ToUpper(p.lower), p.upper);
        EXPECT_EQ(engine::ToLower(p.upper), p.lower);
    }
    EXPECT_EQ(engine::ToUpper("Stra\xC3\x9F" "e"), "STRASSE");     // ß has no single capital: full mapping
    // Lower-casing cannot go letter by letter: the same capital sigma becomes CF 83 at the start
    // of a word and CF 82 at its end.
    EXPECT_EQ(engine::ToLower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3"),
              "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1\xCF\x82");  // ΟΔΟΣ ΣΑΣ -> οδος σας, final sigmas
    EXPECT_EQ(engine::ToUpper("ti\xE1\xBA\xBFng vi\xE1\xBB\x87t"), "TI\xE1\xBA\xBENG VI\xE1\xBB\x86T");  // tiếng việt
    EXPECT_EQ(engine::ToUpper("\xC3\x9F", "de"), "SS");
    EXPECT_EQ(engine::ToUpper("\xC3\xBF"), "\xC5\xB8");          // ÿ -> Ÿ
    EXPECT_EQ(engine::ToUpper("\xCF\x82"), "\xCE\xA3");          // final sigma
    EXPECT_EQ(engine::ToUpper("\xE4\xB8\xAD" "a"), "\xE4\xB8\xAD" "A");  // CJK unchanged
    EXPECT_EQ(engine::ToUpper("a\xFF" "b"), "A\xFF" "B");        // invalid bytes kept
    EXPECT_EQ(engine::ToLower("\xC3\x97"), "\xC3\x97");          // × is not a letter
}

TEST(Url, EscapesAndUnescapes) {
    EXPECT_EQ(engine::EscapeDataString("a b/c?d=e&f~_.-"), "a%20b%2Fc%3Fd%3De%26f~_.-");
    EXPECT_EQ(engine::EscapeDataString("\xC3\xA9"), "%C3%A9");
    // In form encoding a bare plus means a space, so a real plus must become %2B to survive the
    // way back.
    EXPECT_EQ(engine::EscapeForm("a b+c"), "a+b%2Bc");
    EXPECT_EQ(engine::UnescapeDataString("a%20b%2fc%C3%A9"), "a b/c\xC3\xA9");
    EXPECT_EQ(engine::UnescapeDataString("100%"), "100%");
    // An escape without two hex digits is copied as it stands: "G" is not a hex digit and "%4"
    // ends too early.
    EXPECT_EQ(engine::UnescapeDataString("%G1%4"), "%G1%4");
    EXPECT_EQ(engine::UnescapeForm("a+b%2Bc"), "a b+c");
    std::string all;
    // All 256 byte values go through, including zero and bytes that are not valid UTF-8, so
    // neither round trip may stop at a terminator or assume valid text.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(engine::UnescapeDataString(engine::EscapeDataString(all)), all);
    EXPECT_EQ(engine::UnescapeForm(engine::EscapeForm(all)), all);
}

TEST(Uri, ParsesParts) {
    std::string error;
    // The scheme and host are lower-cased while the user info keeps its case. The path stays
    // percent-encoded, and the query and fragment are stored without their "?" and "#".
    auto uri = engine::Uri::Parse("HTTPS://User@Example.COM:8443/a/b%20c?x=1&y=2#top", &error);
    ASSERT_TRUE(uri) << error;
    EXPECT_EQ(uri->scheme, "https");
    EXPECT_EQ(uri->userInfo, "User");
    EXPECT_EQ(uri->host, "example.com");
    EXPECT_EQ(uri->port, 8443);
    EXPECT_EQ(uri->absolutePath, "/a/b%20c");
    EXPECT_EQ(uri->query, "x=1&y=2");
    EXPECT_EQ(uri->fragment, "top");
    EXPECT_EQ(uri->PathAndQuery(), "/a/b%20c?x=1&y=2");
    EXPECT_EQ(uri->ToString(), "https://User@example.com:8443/a/b%20c?x=1&y=2#top");

    auto plain = engine::Uri::Parse("http://example.com");
    ASSERT_TRUE(plain);
    // The missing port comes from the scheme, and the missing path becomes "/".
    EXPECT_EQ(plain->port, 80);
    EXPECT_EQ(plain->absolutePath, "/");
    EXPECT_EQ(engine::Uri::Parse("https://h/a b")->absolutePath, "/a%20b");
    // The brackets stay part of the host, which keeps the address's own colons apart from the port
    // separator.
    EXPECT_EQ(engine::Uri::Parse("http://[::1]:99/")->host, "[::1]");
    auto mail = engine::Uri::Parse("mailto:someone@example.com");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->absolutePath, "someone@example.com");
    // Without "//" there is no host, and everything after the scheme's colon is the path.
    EXPECT_FALSE(mail->hasAuthority);
    EXPECT_EQ(engine::Uri::Parse("vornygruvel://open/shop?item=3")->host, "open");
}

TEST(Uri, ReportsMalformedAddresses) {
    // Among the cases are a scheme starting with a digit, an empty host, a port above 65535 and a
    // bracket that is never closed.
    const char* bad[] = {"", "example.com", "://x", "1http://x", "http://", "http://host:abc/",
                         "http://host:70000/", "http://ho st/", "http://[::1/",
                         // A ':' in the host would read as a port on the next parse.
                         "a://b:c:/", "http://a:b:80/"};
    for (const char* b : bad) {
        std::string error;
        EXPECT_FALSE(engine::Uri::Parse(b, &error)) << b;
        EXPECT_FALSE(error.empty()) << b;
    }
}

TEST(Version, ParsesAndOrders) {
    EXPECT_EQ(engine::Version::Parse("1.2.3")->ToString(), "1.2.3");
    EXPECT_EQ(engine::Version::Parse(" 10.0 ")->major, 10);
    // A version has two to four numeric parts; empty, negative or extra parts are refused.
    for (const char* bad : {"1", "1.2.3.4.5", "1..2", "a.b", "1.-2", "", "1.2."}) {
        EXPECT_FALSE(engine::Version::Parse(bad)) << bad;
    }
    // The result is dereferenced unchecked, so pass only text that parses.
    auto v = [](const char* s) { return *engine::Version::Parse(s); };
    EXPECT_LT(v("1.2"), v("1.2.0"));
    EXPECT_LT(v("1.2.0"), v("1.2.0.0"));
    // Parts compare as numbers; as text, "10" would sort before "9".
    EXPECT_LT(v("1.9"), v("1.10"));
    EXPECT_LT(v("1.2.9"), v("1.3"));
    EXPECT_EQ(v("2.0.1"), v("2.0.1"));
    EXPECT_GT(v("2.0"), v("1.99.99.99"));
}

TEST(TextUtil, OrdinalOperations) {
    EXPECT_TRUE(engine::StartsWith("vornygruvel://x", "vornygruvel://"));
    EXPECT_FALSE(engine::StartsWith("ab", "abc"));
    EXPECT_TRUE(engine::EndsWith("file.json", ".json"));
    // The suffix is longer than the text, so the lengths must be compared before one is subtracted
    // from the other.
    EXPECT_FALSE(engine::EndsWith("json", ".json"));
    EXPECT_TRUE(engine::Contains("abc", ""));
    EXPECT_LT(engine::CompareOrdinal("a", "b"), 0);
    EXPECT_GT(engine::CompareOrdinal("\xC3\xA9", "z"), 0);  // bytes compare unsigned
    EXPECT_EQ(engine::CompareOrdinal("x", "x"), 0);
    EXPECT_TRUE(engine::EqualsIgnoreAsciiCase("GMT", "gmt"));
    EXPECT_EQ(engine::Trim(" \t a b \xC2\xA0\xE3\x80\x80"), "a b");
    EXPECT_EQ(engine::Trim("   "), "");
    // Trimming works on whole characters: the trailing space goes, but the second byte of é must
    // stay.
    EXPECT_EQ(engine::Trim("\xC3\xA9 "), "\xC3\xA9");
    EXPECT_EQ(engine::Split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(engine::Split("a,,b,", ',', true), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(engine::Split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    // Empty input gives one empty piece, not an empty list.
    EXPECT_EQ(engine::Split("", ','), (std::vector<std::string>{""}));
    EXPECT_EQ(engine::Join({"a", "b", "c"}, ", "), "a, b, c");
    // Matches are taken from the left without overlap: the first two letters become "b" and the
    // third is left over.
    EXPECT_EQ(engine::ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(engine::ReplaceAll("a+b+c", "+", "%20"), "a%20b%20c");
    // An empty search text would match at every position, so the input comes back unchanged.
    EXPECT_EQ(engine::ReplaceAll("abc", "", "x"), "abc");
}

}  // namespace
