// The numbers of the PE32 format this host reads and maps, once: every file
// that needs one names it from here. Each carries the name winnt.h gives it;
// ours are spelled apart from those so that a file including <windows.h> too
// cannot clash with its macros.
#pragma once

#include <cstdint>

namespace pe {

// IMAGE_FILE_HEADER.Machine: IMAGE_FILE_MACHINE_I386.
constexpr uint16_t kMachineI386 = 0x014C;

// IMAGE_FILE_HEADER.Characteristics: IMAGE_FILE_RELOCS_STRIPPED and
// IMAGE_FILE_DLL.
constexpr uint16_t kFileRelocationsStripped = 0x0001;
constexpr uint16_t kFileDll = 0x2000;

// IMAGE_OPTIONAL_HEADER.Magic.
constexpr uint16_t kOptionalHeader32 = 0x010B;  // IMAGE_NT_OPTIONAL_HDR32_MAGIC
constexpr uint16_t kOptionalHeader64 = 0x020B;  // IMAGE_NT_OPTIONAL_HDR64_MAGIC

// IMAGE_DIRECTORY_ENTRY_*: the data directories this host reads.
constexpr uint32_t kDirectoryExport = 0;
constexpr uint32_t kDirectoryImport = 1;
constexpr uint32_t kDirectoryResource = 2;
constexpr uint32_t kDirectoryBaseRelocation = 5;
constexpr uint32_t kDirectoryTls = 9;
// IMAGE_NUMBEROF_DIRECTORY_ENTRIES.
constexpr uint32_t kDirectoryCount = 16;

// IMAGE_SECTION_HEADER.Characteristics.
constexpr uint32_t kSectionCode = 0x00000020;     // IMAGE_SCN_CNT_CODE
constexpr uint32_t kSectionExecute = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr uint32_t kSectionRead = 0x40000000;     // IMAGE_SCN_MEM_READ
constexpr uint32_t kSectionWrite = 0x80000000;    // IMAGE_SCN_MEM_WRITE

// IMAGE_ORDINAL_FLAG32: an import by ordinal, the ordinal below it.
constexpr uint32_t kImportByOrdinal = 0x80000000u;

// IMAGE_REL_BASED_*: padding, and the only fix-up of an i386 image.
constexpr uint32_t kRelocationAbsolute = 0;
constexpr uint32_t kRelocationHighLow = 3;

// IMAGE_RESOURCE_NAME_IS_STRING and IMAGE_RESOURCE_DATA_IS_DIRECTORY: the
// high bit of a resource directory entry's name and target words.
constexpr uint32_t kResourceNameIsText = 0x80000000u;
constexpr uint32_t kResourceIsDirectory = 0x80000000u;
// RT_BITMAP.
constexpr int64_t kResourceBitmap = 2;

// DLL_PROCESS_DETACH and DLL_PROCESS_ATTACH: why an entry point or TLS
// callback is called.
constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;

}  // namespace pe
