#pragma once

class DataArray;

// Maps one float to another along a curve from y0 at x0 to y1 at x1.
class Interpolator {
public:
    Interpolator() : mY0(0), mY1(0), mX0(0), mX1(0) {}
    virtual float Eval(float x) = 0;
    // From a script array (tag y0 y1 x0 x1 ...).
    virtual void Reset(const DataArray *a) = 0;
    virtual ~Interpolator() {}

protected:
    float mY0;
    float mY1;
    float mX0;
    float mX1;
};

// A straight line, extrapolated beyond the range.
class LinearInterpolator : public Interpolator {
public:
    LinearInterpolator() : mSlope(0), mIntercept(0) {}
    LinearInterpolator(float y0, float y1, float x0, float x1) { Reset(y0, y1, x0, x1); }
    void Reset(float y0, float y1, float x0, float x1);
    virtual float Eval(float x);
    virtual void Reset(const DataArray *a);

private:
    float mSlope;
    float mIntercept;
};

// An arctangent S-curve; larger severity is flatter near the ends and steeper in the middle.
class ATanInterpolator : public Interpolator {
public:
    ATanInterpolator(float y0, float y1, float x0, float x1, float severity);
    void Reset(float y0, float y1, float x0, float x1, float severity);
    virtual float Eval(float x);
    // Severity from node 5 when present, else 10.
    virtual void Reset(const DataArray *a);

private:
    LinearInterpolator mLinear; // [x0, x1] onto [−severity, severity]
    float mScale;
    float mOffset;
    float mSeverity;
};
