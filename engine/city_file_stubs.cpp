// The single-player city file reader: placeholder bodies until the family is built.
// CCity: LoadCityFile, ReadFileBytes, ReadChunkData, SkipBytes, ReadFileHeader, ReadMiscChunk,
//   ComputeGraphMaxima, AllocReadBuffer, FixLabels, ClearLabels, IsOldCityFile, AfterCityLoad,
//   SwapLongs, SwapMicroRecords.
// Terrain and Under cells read from a file must be kept inside the rotation
// tables (kTerrainCodes, kUnderPieces).
#include "engine/city.h"

int32_t CCity::LoadCityFile(std::FILE*, const char*) { return 0; }
int32_t CCity::ReadFileBytes(std::FILE*, uint32_t, void*) { return 0; }
int32_t CCity::ReadChunkData(std::FILE*, uint32_t, void*, uint32_t) { return 0; }
int32_t CCity::SkipBytes(std::FILE*, uint32_t) { return 0; }
int32_t CCity::ReadFileHeader(std::FILE*, const char*, uint32_t*, int32_t) { return 0; }
int32_t CCity::ReadMiscChunk(std::FILE*, uint32_t) { return 0; }
void CCity::ComputeGraphMaxima() {}
int32_t CCity::AllocReadBuffer() { return 0; }
void CCity::FixLabels() {}
void CCity::ClearLabels() {}
int32_t CCity::IsOldCityFile(const char*) { return 0; }
void CCity::AfterCityLoad() {}
void CCity::SwapLongs(uint32_t*, uint32_t) {}
void CCity::SwapMicroRecords(FiveWordRecord*, uint32_t) {}
