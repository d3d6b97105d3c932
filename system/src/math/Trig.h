#pragma once

extern int gSinTableSize;
extern float *gSinTable;
extern float *gSinGradients;
extern float gSinTableConversion;
extern float gBigSinTable[256];

// Builds the tables for a given size (the configuration's math sin_table_size, read by os).
void TrigTableInitSize(int steps);
void TrigTableTerminate();
float Lookup(float steps);
float Sine(float radians);
float Cosine(float radians);
float FastSin(float radians);
float FastCos(float radians);
