// The data block both sides of the service connection exchange: one movable
// global-memory block of a 44-byte header, the payload, and 4 unused bytes.
// The header names the sender, numbers the block and says whether the
// receiver must hold it until the sender has read it back and acknowledged it.
#pragma once

#include "com/objbase.h"
#include "win32/win32api.h"

inline constexpr WORD kBlockSignature = 0x4252;  // 'BR'
inline constexpr WORD kBlockTag1 = 103;
inline constexpr WORD kBlockTag2 = 2;
inline constexpr WORD kBlockTag3 = 1;
inline constexpr DWORD kBlockSlack = 4;

// How the receiver treats a block.
inline constexpr DWORD ACK_MODE_AT_ONCE = 0;
inline constexpr DWORD ACK_MODE_HOLD = 1;
inline constexpr DWORD ACK_MODE_NO_HANDSHAKE = 2;

struct DATA_BLOCK_HEADER {
  WORD Signature;
  WORD Tag1;
  WORD Tag2;
  WORD Tag3;
  DWORD DataLength;
  DWORD Command;
  GUID ClientId;
  DWORD Sequence;
  DWORD AckMode;
  DWORD Check;
};
static_assert(sizeof(DATA_BLOCK_HEADER) == 44);

// The one format every transfer uses: text, in global memory, its content.
FORMATETC DataBlockFormat();

// A block of DataLength + 48 zeroed bytes with the header filled in and the
// payload copied; null when there is no memory.
HGLOBAL MakeDataBlock(DWORD dwCommand, const void* pPayload, DWORD dwLength, REFGUID clientId, DWORD dwSequence,
                      DWORD dwAckMode);
// A new block with the same bytes; null when there is no memory.
HGLOBAL CopyDataBlock(HGLOBAL hBlock);
// The header of a block whose four signature words are right and whose
// payload lies inside it; FALSE for anything else.
BOOL ReadDataBlockHeader(HGLOBAL hBlock, DATA_BLOCK_HEADER* pHeader);
