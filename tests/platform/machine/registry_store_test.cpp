/*
 * Checks the registry store's text format. A regedit-style file, in UTF-8 or in UTF-16LE with a
 * byte-order mark, parses into keys and typed values and serializes back to the same UTF-8 text.
 * Key and value lookups ignore case but keep the stored spelling. Data with no readable text form
 * still round-trips, and key nesting stops at RegKey::kMaxDepth. Malformed input throws a
 * MachineError whose message starts with the file name and line. The tests drive the store through
 * Parse, FindKey, CreateKey, AddSubkey, SetValue and Serialize, using kCanonical as the reference
 * text.
 */
#include "machine/registry_store.h"

#include <gtest/gtest.h>

#include "machine/machine_error.h"
#include "text/utf.h"
#include "wintypes.h"

namespace {

using vh::MachineError;
using vh::RegistryStore;

// A file as regedit writes it (apart from UTF-8 and LF line ends).
constexpr std::string_view kCanonical = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnholt]
@="default text"
"Plain"="C:\\Program Files\\Varnholt"
"Say \"hi\""="a \"quoted\" word, a back\\slash"
"Expand"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\
  00,25,00,5c,00,73,00,79,00,73,00,74,00,65,00,6d,00,33,00,32,00,00,00
"Count"=dword:0000001f
"Raw"=hex:00,01,7f,80,ff
"Nothing"=hex(0):
"Empty list"=hex(7):00,00
"BootExecute"=hex(7):61,00,75,00,74,00,6f,00,63,00,68,00,65,00,63,00,6b,00,20,\
  00,61,00,75,00,74,00,6f,00,63,00,68,00,6b,00,20,00,2a,00,00,00,61,00,75,00,\
  74,00,6f,00,63,00,68,00,65,00,63,00,6b,00,20,00,61,00,75,00,74,00,6f,00,63,\
  00,68,00,6b,00,20,00,5c,00,3f,00,3f,00,5c,00,44,00,3a,00,00,00,74,00,68,00,\
  69,00,72,00,64,00,20,00,65,00,6e,00,74,00,72,00,79,00,2c,00,20,00,6c,00,6f,\
  00,6e,00,67,00,20,00,65,00,6e,00,6f,00,75,00,67,00,68,00,20,00,74,00,6f,00,\
  20,00,77,00,72,00,61,00,70,00,20,00,61,00,67,00,61,00,69,00,6e,00,00,00,00,\
  00

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnholt\Nested\Deeper]
"Back\\slash"=""
"Zürich"="Ω and 😀"

[HKEY_LOCAL_MACHINE\SYSTEM\MountedDevices]

)";

// Turns int literals into bytes, keeping the low 8 bits of each, so expected data can be written
// as {0x1f, 0, 0, 0} without casts.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The same text as regedit's own encoding: UTF-16LE with a byte-order mark, CR LF.
std::string AsUtf16WithBom(std::string_view utf8) {
  std::string crlf;
  // Line ends become CR LF first, so the parser has to drop each CR to reproduce kCanonical.
  for (char c : utf8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // FF FE is the UTF-16 little-endian byte-order mark.
  std::string out = "\xFF\xFE";
  // Each UTF-16 code unit goes out low byte first; a character outside the BMP, like the emoji in
  // kCanonical, becomes two surrogate units and so four bytes.
  for (char16_t c : vh::Utf8ToUtf16(crlf)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(RegistryStore, RegeditFileSurvivesRoundTripByteForByte) {
  // Exact equality means the writer itself reproduces the order of keys and values and the
  // backslash-continued wrapping of long hex data. It also reproduces the bare header of a key
  // with no values and the blank line after each key.
  EXPECT_EQ(RegistryStore::Parse(kCanonical, "test.reg").Serialize(), kCanonical);
}

TEST(RegistryStore, Utf16FileWithByteOrderMarkReadsTheSame) {
  // The byte-order mark and CR LF must be recognised on reading, yet Serialize writes UTF-8 with
  // LF, so the output matches kCanonical and not the UTF-16 input.
  EXPECT_EQ(RegistryStore::Parse(AsUtf16WithBom(kCanonical), "test.reg").Serialize(), kCanonical);
}

TEST(RegistryStore, ParsedValuesHoldTheirDecodedData) {
  RegistryStore store = RegistryStore::Parse(kCanonical, "test.reg");
  // FindKey takes a path below the hive root here; the case-insensitivity test shows it also
  // accepts a leading hive name.
  const vh::RegKey* key = store.FindKey(u"SOFTWARE\\Varnholt");
  ASSERT_NE(key, nullptr);
  // An empty value name is the key's default value, written as @ in the file.
  EXPECT_EQ(key->FindValue(u"")->data, vh::StringData(u"default text"));
  EXPECT_EQ(key->FindValue(u"Plain")->data, vh::StringData(u"C:\\Program Files\\Varnholt"));
  // Escaped quotes and backslashes are undone in both the value name and the data.
  EXPECT_EQ(key->FindValue(u"Say \"hi\"")->data, vh::StringData(u"a \"quoted\" word, a back\\slash"));
  EXPECT_EQ(key->FindValue(u"Expand")->type, REG_EXPAND_SZ);
  // hex(2) data is stored as UTF-16LE bytes with type REG_EXPAND_SZ.
  EXPECT_EQ(vh::StringText(key->FindValue(u"Expand")->data), u"%SystemRoot%\\system32");
  // dword:0000001f is held as four little-endian bytes.
  EXPECT_EQ(key->FindValue(u"Count")->data, Bytes({0x1f, 0, 0, 0}));
  EXPECT_EQ(key->FindValue(u"Raw")->data, Bytes({0x00, 0x01, 0x7f, 0x80, 0xff}));
  // hex(0): with nothing after the colon gives empty data.
  EXPECT_TRUE(key->FindValue(u"Nothing")->data.empty());
  // An empty multi-string is a lone UTF-16 null, two zero bytes.
  EXPECT_EQ(key->FindValue(u"Empty list")->data, Bytes({0, 0}));
  // The continuation lines are joined before the hex is decoded, and the entries split at UTF-16
  // nulls.
  EXPECT_EQ(vh::MultiStringEntries(key->FindValue(u"BootExecute")->data),
            (std::vector<std::u16string>{u"autocheck autochk *", u"autocheck autochk \\??\\D:",
                                         u"third entry, long enough to wrap again"}));
  const vh::RegKey* deeper = store.FindKey(u"SOFTWARE\\Varnholt\\Nested\\Deeper");
  ASSERT_NE(deeper, nullptr);
  // An empty quoted string still holds its UTF-16 terminator, so its data is two zero bytes.
  EXPECT_EQ(deeper->FindValue(u"Back\\slash")->data, Bytes({0, 0}));
  // UTF-8 names and data become UTF-16, the emoji as a surrogate pair.
  EXPECT_EQ(deeper->FindValue(u"Z\u00fcrich")->data, vh::StringData(u"\u03a9 and \U0001F600"));
  // A key header with no values under it still creates the key.
  EXPECT_NE(store.FindKey(u"SYSTEM\\MountedDevices"), nullptr);
}

TEST(RegistryStore, LookupIgnoresCaseAndKeepsTheStoredCase) {
  RegistryStore store = RegistryStore::Parse(kCanonical, "test.reg");
  // The short hive name hklm and any mix of case find the same key object.
  vh::RegKey* key = store.FindKey(u"hklm\\software\\VARNHOLT");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(store.FindKey(u"HKEY_LOCAL_MACHINE\\Software\\varnholt"), key);
  EXPECT_EQ(key->name(), u"Varnholt");
  // Setting a value under a differently cased name replaces the existing value instead of adding a
  // second one, and the stored name keeps its case.
  key->SetValue(u"PLAIN", REG_SZ, vh::StringData(u"new"));
  EXPECT_EQ(key->FindValue(u"plain")->name, u"Plain");
  // CreateKey matches existing levels case-insensitively, so only the last level is new, and it
  // keeps the case it was given.
  store.CreateKey(u"software\\varnholt\\NEW");
  std::string text = store.Serialize();
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnholt\\NEW]\n"), std::string::npos);
  EXPECT_NE(text.find("\"Plain\"=\"new\"\n"), std::string::npos);
}

// Data that has no quoted or dword form, and values on the hive root, are
// written so that they read back unchanged.
TEST(RegistryStore, DataWithoutTextFormReadsBackUnchanged) {
  RegistryStore store;
  store.root().SetValue(u"On the root", REG_SZ, vh::StringData(u"root value"));
  // Each value below has data that a quoted string or dword cannot hold exactly: a lone surrogate,
  // a line break, no terminator, an odd byte count, a three-byte dword, a multi-string without its
  // closing double null, and a type with no named form. The test only requires that each reads
  // back with the same type and bytes.
  vh::RegKey& key = store.CreateKey(u"SOFTWARE\\Odd");
  key.SetValue(u"Lone surrogate", REG_SZ, vh::StringData(std::u16string(1, char16_t{0xD800})));
  key.SetValue(u"Line break", REG_SZ, vh::StringData(u"one\r\ntwo"));
  key.SetValue(u"No terminator", REG_SZ, Bytes({'a', 0}));
  key.SetValue(u"Odd length", REG_SZ, Bytes({'a', 0, 0}));
  key.SetValue(u"Short dword", REG_DWORD, Bytes({1, 2, 3}));
  key.SetValue(u"Open list", REG_MULTI_SZ, Bytes({'a', 0, 0, 0}));
  key.SetValue(u"Big type", 0x12345678, Bytes({9}));

  RegistryStore back = RegistryStore::Parse(store.Serialize(), "test.reg");
  ASSERT_NE(back.root().FindValue(u"On the root"), nullptr);
  EXPECT_EQ(back.root().FindValue(u"On the root")->data, vh::StringData(u"root value"));
  const vh::RegKey* odd = back.FindKey(u"SOFTWARE\\Odd");
  ASSERT_NE(odd, nullptr);
  // Equal counts show that no value was split or lost, so the lookups by name in the loop cover
  // every value.
  ASSERT_EQ(odd->values().size(), key.values().size());
  for (const auto& v : key.values()) {
    const vh::RegValue* read = odd->FindValue(v.name);
    ASSERT_NE(read, nullptr) << vh::Utf16ToUtf8(v.name);
    EXPECT_EQ(read->type, v.type) << vh::Utf16ToUtf8(v.name);
    EXPECT_EQ(read->data, v.data) << vh::Utf16ToUtf8(v.name);
  }
}

TEST(RegistryStore, NameWithLineBreakIsNotWritten) {
  RegistryStore store;
  store.CreateKey(u"SOFTWARE").SetValue(u"two\nlines", REG_SZ, vh::StringData(u"x"));
  // Serialize throws MachineError for a line break in a value name, while a line break in string
  // data is written and read back, as the previous test shows.
  EXPECT_THROW(store.Serialize(), MachineError);
}

// A file with one key the given number of levels below the hive root.
std::string NestedKeyFile(std::size_t depth) {
  std::string path = "HKEY_LOCAL_MACHINE";
  for (std::size_t i = 0; i < depth; ++i) path += "\\k";
  return "Windows Registry Editor Version 5.00\n\n[" + path + "]\n\"v\"=dword:00000007\n\n";
}

TEST(RegistryStore, KeyAtTheDepthLimitReadsAndWritesBack) {
  // Exactly kMaxDepth levels must parse and write back unchanged.
  const std::string file = NestedKeyFile(vh::RegKey::kMaxDepth);
  RegistryStore store = RegistryStore::Parse(file, "test.reg");
  EXPECT_EQ(store.Serialize(), file);
  std::u16string path;
  for (std::size_t i = 0; i < vh::RegKey::kMaxDepth; ++i) path += u"k\\";
  ASSERT_NE(store.FindKey(path), nullptr);
  EXPECT_NE(store.FindKey(path)->FindValue(u"v"), nullptr);
}

TEST(RegistryStore, KeyBeyondTheDepthLimitIsRefusedAtReadingAndAtCreation) {
  // One level past the limit and a far deeper 50000 levels must both fail with a message that
  // states the depth found and gives the limit as 512.
  for (std::size_t depth : {vh::RegKey::kMaxDepth + 1, std::size_t{50000}}) {
    try {
      RegistryStore::Parse(NestedKeyFile(depth), "test.reg");
      ADD_FAILURE() << depth << " levels accepted";
    } catch (const MachineError& e) {
      EXPECT_EQ(std::string(e.what()), "test.reg line 3: key nested " + std::to_string(depth) +
                                           " levels deep; the registry allows 512");
    }
  }
  RegistryStore store;
  std::u16string path;
  // Each leading backslash starts one of kMaxDepth + 1 segments, one level too many.
  for (std::size_t i = 0; i <= vh::RegKey::kMaxDepth; ++i) path += u"\\k";
  EXPECT_THROW(store.CreateKey(path), MachineError);
  // A refused CreateKey leaves no partial chain behind; not even the first level k exists.
  EXPECT_EQ(store.FindKey(u"k"), nullptr);
}

TEST(RegistryStore, KeyByKeyCreationStopsAtTheDepthLimit) {
  RegistryStore store;
  vh::RegKey* key = &store.root();
  // Builds a chain kMaxDepth deep one AddSubkey at a time; the next AddSubkey must throw and leave
  // the deepest key without children.
  for (std::size_t i = 0; i < vh::RegKey::kMaxDepth; ++i) key = &key->AddSubkey(u"k");
  EXPECT_THROW(key->AddSubkey(u"k"), MachineError);
  EXPECT_TRUE(key->subkeys().empty());
}

struct MalformedFile {
  const char* what;
  std::string_view text;
  const char* error;  // the message, which names the line
};

const MalformedFile kMalformedFiles[] = {
    {"missing header", "\n[HKEY_LOCAL_MACHINE\\A]\n", "test.reg line 2: not a registry file"},
    {"empty file", "", "test.reg line 1: empty file"},
    {"bad hex byte on a continuation line",
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,02,\\\n  03,0g\n",
     "test.reg line 5: bad hexadecimal byte '0g'"},
    {"hex data ending in a comma", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,\n",
     "test.reg line 3: missing hexadecimal byte"},
    {"unterminated string", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"abc\n",
     "test.reg line 4: unterminated quoted text"},
    {"unterminated name", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x=dword:1\n",
     "test.reg line 3: unterminated quoted text"},
    {"value before any key", "Windows Registry Editor Version 5.00\n\n\"x\"=\"y\"\n",
     "test.reg line 3: value before the first key"},
    {"key outside the hive", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n",
     "test.reg line 3: key outside HKEY_LOCAL_MACHINE"},
    {"key without closing bracket", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A\n",
     "test.reg line 2: key line without closing ']'"},
    {"bad dword", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:123456789\n",
     "test.reg line 3: bad dword value '123456789'"},
    {"bad value type", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex(q):00\n",
     "test.reg line 3: bad value type"},
    {"unknown data", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=word:1\n",
     "test.reg line 3: unrecognised value data"},
    {"stray text", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\nx=1\n",
     "test.reg line 3: expected a key or a value"},
    {"comment ending in a backslash swallows nothing",
     "Windows Registry Editor Version 5.00\n; C:\\\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=y\n",
     "test.reg line 4: unrecognised value data"},
};

TEST(RegistryStore, MalformedFileNamesTheLine) {
  for (const auto& c : kMalformedFiles) {
    try {
      RegistryStore::Parse(c.text, "test.reg");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const MachineError& e) {
      // rfind at position 0 only matches at the start, so this checks that the message begins with
      // the expected text and allows more after it.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
