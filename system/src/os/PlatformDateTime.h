#pragma once

// The local date and time: the console's clock read once at start-up, moved on by a timer.
struct DateTime {
    unsigned char mSec;
    unsigned char mMin;
    unsigned char mHour;
    unsigned char mDay;
    // 0 to 11.
    unsigned char mMonth;
    // Years since 1900.
    unsigned char mYear;
};

void DateTimeInit();
// Once per frame: moves the timer on.
void DateTimePoll();
void GetDateAndTime(DateTime &dt);
