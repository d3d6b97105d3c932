#pragma once

extern int gSinTableSize;
extern float *gSinTable;
extern float *gSinGradients;
extern float gSinTableConversion;
extern float gBigSinTable[256];

// Reads math sin_table_size from the configuration and builds the tables.
void TrigTableInit();
// Builds the tables for a given size (what TrigTableInit does once it has read the key).
void TrigTableInitSize(int steps);
void TrigTableTerminate();
float Lookup(float steps);
float Sine(float radians);
float Cosine(float radians);
float FastSin(float radians);
float FastCos(float radians);
