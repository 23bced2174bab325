// The service connection's data exchange: blocks sent to a peer's data
// object (with read-back verification and retries), blocks read back from
// it, the activation of a peer's object, and the registration of this
// program's own data-object class. Both Varnholt and a service link it: the
// program that links it provides PostMessageConsole, which receives every
// block the program's data object delivers.
#pragma once

#include "com/objbase.h"
#include "win32/win32api.h"

// Varnholt's own data-object class, and the service's.
inline constexpr CLSID CLSID_VarnholtDataObject = {
    0x89D1D671, 0xDC12, 0x11D2, {0xA6, 0x1F, 0x00, 0x60, 0x08, 0x97, 0x76, 0x8C}};
inline constexpr CLSID CLSID_VarnholtService = {
    0xF12FCA3B, 0x35CB, 0x45F1, {0x84, 0x5D, 0x8C, 0x82, 0x4C, 0x50, 0x50, 0x03}};

// The message number a delivered block comes with.
inline constexpr UINT WM_DATA_BLOCK = 273;

// Provided by the program: handles a delivered block (null for none) and
// frees it. Called on COM's threads.
void PostMessageConsole(UINT uMessage, DWORD dwCommand, HGLOBAL hBlock);

// Registers the factory of Varnholt's own class, reads the settings and
// makes this program's identifier. Called once, after CoInitializeEx.
BOOL InitializeDataIo();
// The same for a program that serves another class with its own factory;
// peerClass names the class of the peer it sends to, for failure reports.
BOOL InitializeDataIoFor(REFCLSID servedClass, IClassFactory* pFactory, REFCLSID peerClass);
// Revokes the class registered by InitializeDataIo and closes what it made.
void ShutdownDataIo();

// One block to the peer, handed over with release; FALSE when the call fails.
BOOL SetDataMain(DWORD dwCommand, const void* pPayload, DWORD dwLength, IDataObject* pPeer, DWORD dwAckMode);
// A block sent with verification and retries as the settings say.
BOOL DataIoClientSetData(DWORD dwCommand, const void* pPayload, DWORD dwLength, IDataObject* pPeer, DWORD dwAckMode);
// A copy of the block the peer holds; null when it holds none.
HGLOBAL DataIoClientGetData(IDataObject* pPeer);

// An object of the class on the named machine (null or empty: this one)
// with its proxy's security set; FALSE when *ppPeer is already set or the
// activation fails.
BOOL InitializeDataIoClient(REFCLSID rclsid, LPCWSTR pwszMachine, IDataObject** ppPeer);
// The same for this program's own class, which needs no proxy security.
BOOL InitializeDataIoClientOwn(REFCLSID rclsid, IDataObject** ppOwn);

// A manual-reset event that is set while no data object of this program
// lives; from InitializeDataIo to ShutdownDataIo.
HANDLE DataObjectsGoneEvent();
