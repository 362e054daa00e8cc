// Labels and micro-simulation records: placeholder bodies until the family is built.
// CCity: DeleteLabel, CreateMicroRecord, InitMicroRecord, RunMicroPass, FindMicroRecordTile.
#include "engine/city.h"

void CCity::DeleteLabel(int32_t) {}
int32_t CCity::CreateMicroRecord(int16_t, int16_t, uint8_t) { return 0; }
void CCity::InitMicroRecord(int32_t, uint8_t, int16_t, int16_t) {}
void CCity::RunMicroPass() {}
int32_t CCity::FindMicroRecordTile(int32_t) { return 0; }
