// What COM does inside one process: the apartment's initialisation count,
// a class registered here (used directly, and named in the machine's
// registration store while registered), identifiers and their text, media
// release, and the folder that holds the process's socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "com_machine.h"

namespace vhtest::com {
namespace {

namespace fs = std::filesystem;

// Used only for the identifier text tests; no class is registered under it.
constexpr CLSID kVarnholtClass = {0x89D1D671, 0xDC12, 0x11D2, {0xA6, 0x1F, 0x00, 0x60, 0x08, 0x97, 0x76, 0x8C}};

using InProcess = ComMachine;

TEST_F(InProcess, InitialisationCountsPerThreadAndRefusesTheSingleThreadedApartment) {
  // The fixture already initialised this thread, so this returns S_FALSE and needs its own
  // CoUninitialize to keep the count balanced.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), E_NOTIMPL);
  int reserved = 0;
  // The reserved argument must be null.
  EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
  std::thread([] {
    // A new thread starts uninitialised, so it gets S_OK, with COINIT_DISABLE_OLE1DDE accepted
    // alongside the multithreaded flag.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
    CoUninitialize();
  }).join();
}

TEST_F(InProcess, AClassRegisteredHereIsUsedDirectlyAndStoredForTheMachineUntilRevoked) {
  // TextClassFactory::Release only decrements and never deletes, so a stack object works here.
  TextClassFactory factory(nullptr, nullptr);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kTextClass, &factory, CLSCTX_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The count is the factory's initial reference plus the one the registration holds.
  EXPECT_EQ(factory.references(), 2u);
  // While registered, the class's registration file names this process's own pid.
  EXPECT_EQ(RegisteredServer(kTextClass), ::getpid());

  IDataObject* text = CreateText();
  ASSERT_NE(text, nullptr);
  // The object comes straight from the factory in this process, not through a proxy, so the
  // blanket is refused.
  EXPECT_EQ(CoSetProxyBlanket(text, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
            E_NOINTERFACE);
  text->Release();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // Revoking gives back the registration's reference and removes the registration file.
  EXPECT_EQ(factory.references(), 1u);
  EXPECT_FALSE(fs::exists(RegistrationFile(kTextClass)));
  // The cookie was already revoked, so reusing it finds no registration.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
}

TEST_F(InProcess, RegistrationRefusesWhatItDoesNotProvide) {
  TextClassFactory factory(nullptr, nullptr);
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(kTextClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie), E_NOTIMPL);
  EXPECT_EQ(CoRegisterClassObject(kTextClass, nullptr, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
  // Neither refused registration kept a reference.
  EXPECT_EQ(factory.references(), 1u);
}

TEST_F(InProcess, OnlyThisUserCanReachTheProcesssSocket) {
  struct stat folder {};
  ASSERT_EQ(::stat((dir() / "com").c_str(), &folder), 0);
  // The folder allows only its owner, and each .sock file in it is 0600; exactly one socket must
  // exist.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  int sockets = 0;
  for (const auto& entry : fs::directory_iterator(dir() / "com")) {
    if (entry.path().extension() != ".sock") continue;
    struct stat socket {};
    ASSERT_EQ(::stat(entry.path().c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    ++sockets;
  }
  EXPECT_EQ(sockets, 1);
}

TEST(Identifiers, TextIsTheRegistryFormAndReadsBack) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kVarnholtClass, &text), S_OK);
  // The text is the braced, upper-case form.
  EXPECT_EQ(std::u16string(text), u"{89D1D671-DC12-11D2-A61F-00600897768C}");
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kVarnholtClass);
  CoTaskMemFree(text);
  // Lower-case hex reads back to the same identifier.
  ASSERT_EQ(CLSIDFromString(u"{89d1d671-dc12-11d2-a61f-00600897768c}", &back), S_OK);
  EXPECT_EQ(back, kVarnholtClass);
}

TEST(Identifiers, TextOfAnotherShapeIsRefused) {
  // In order, the refused shapes are: empty text, no braces, one hex digit short, '+' in place of
  // a hyphen, and a non-hex G.
  for (const char16_t* text : {u"", u"89D1D671-DC12-11D2-A61F-00600897768C", u"{89D1D671-DC12-11D2-A61F-00600897768}",
                               u"{89D1D671+DC12-11D2-A61F-00600897768C}", u"{89D1D67G-DC12-11D2-A61F-00600897768C}"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING)
        << std::string(text, text + std::char_traits<char16_t>::length(text));
  }
}

TEST(Identifiers, NewOnesAreRandomOfVersionFour) {
  GUID a{};
  GUID b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // The top nibble of Data3 is the version, 4, and the top two bits of Data4[0] are binary 10, the
  // RFC 4122 variant.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] >> 6, 2);
}

TEST_F(InProcess, ReleasingAMediumFreesItsBlockOrLetsItsOwnerDoIt) {
  STGMEDIUM medium = TextMedium("freed");
  HGLOBAL block = medium.hGlobal;
  ReleaseStgMedium(&medium);
  // The freed block's size reads 0, and the medium is reset to TYMED_NULL.
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(medium.tymed, TYMED_NULL);

  TextClassFactory owner(nullptr, nullptr);
  owner.AddRef();
  STGMEDIUM owned = TextMedium("owned");
  // With pUnkForRelease set, ReleaseStgMedium releases the owner instead of freeing the block; the
  // AddRef to 2 first lets it land back at 1.
  owned.pUnkForRelease = &owner;
  HGLOBAL kept = owned.hGlobal;
  ReleaseStgMedium(&owned);
  EXPECT_EQ(owner.references(), 1u);
  EXPECT_EQ(BlockText(kept), "owned");
  // The block is still the caller's, so it is freed by hand.
  GlobalFree(kept);
}

}  // namespace
}  // namespace vhtest::com
