// A peer that goes away: a server that dies ends the call it was serving
// and every later one with the statuses of a dead server; one that
// uninitialises COM disconnects its objects; a client that uninitialises
// gives back what it held, so the server's objects go and the server ends.
#include <gtest/gtest.h>

#include "com_machine.h"
#include "win32/winerror.h"

namespace vhtest::com {
namespace {

using Disconnect = ComMachine;

HRESULT Send(IDataObject* object, const std::string& text) {
  FORMATETC format = TextFormat();
  STGMEDIUM medium = TextMedium(text);
  HRESULT hr = object->SetData(&format, &medium, TRUE);
  if (FAILED(hr)) ReleaseStgMedium(&medium);
  return hr;
}

TEST_F(Disconnect, AServerThatDiesEndsThePendingCallAndLaterOnes) {
  IDataObject* text = CreateText();
  pid_t server = RegisteredServer(kTextClass).value();
  EXPECT_EQ(Send(text, "die"), HRESULT_FROM_WIN32(RPC_S_CALL_FAILED));
  WaitForEnd(server);
  EXPECT_EQ(Send(text, "after"), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
  FORMATETC format = TextFormat();
  EXPECT_EQ(text->QueryGetData(&format), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
  text->Release();
}

TEST_F(Disconnect, AServerThatUninitialisesDisconnectsItsObjects) {
  IDataObject* text = CreateText();
  pid_t server = RegisteredServer(kTextClass).value();
  EXPECT_EQ(Send(text, "leave"), S_OK);
  WaitForEnd(server);
  EXPECT_EQ(Send(text, "after"), RPC_E_DISCONNECTED);
  text->Release();
}

TEST_F(Disconnect, AClientThatUninitialisesGivesBackWhatItHeld) {
  IDataObject* text = CreateText();
  IDataObject* other = CreateText();
  pid_t server = RegisteredServer(kTextClass).value();
  // Neither object is released: the uninitialisation gives them back.
  CoUninitialize();
  WaitForEnd(server);
  EXPECT_EQ(Send(text, "after"), RPC_E_DISCONNECTED);
  text->Release();
  other->Release();
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

}  // namespace
}  // namespace vhtest::com
