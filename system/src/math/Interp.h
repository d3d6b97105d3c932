#pragma once

// Maps one float to another along a curve from y0 at x0 to y1 at x1.
class Interpolator {
public:
    Interpolator() : mY0(0), mY1(0), mX0(0), mX1(0) {}
    virtual float Eval(float x) = 0;
    // From a script array (tag y0 y1 x0 x1 ...): read by the caller's array type, so this
    // library needs nothing of the script's.
    template <class Array> void Reset(const Array *a) {
        float severity = TakesSeverity() && a->Size() >= 6 ? a->Float(5) : kDefaultSeverity;
        Reset(a->Float(1), a->Float(2), a->Float(3), a->Float(4), severity);
    }
    virtual ~Interpolator() {}

    static constexpr float kDefaultSeverity = 10.0f;

protected:
    // Whether the curve reads node 5, and the curve from the array's values.
    virtual bool TakesSeverity() const { return false; }
    virtual void Reset(float y0, float y1, float x0, float x1, float severity) = 0;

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
    using Interpolator::Reset;
    void Reset(float y0, float y1, float x0, float x1);
    virtual float Eval(float x) override;

protected:
    void Reset(float y0, float y1, float x0, float x1, float) override { Reset(y0, y1, x0, x1); }

private:
    float mSlope;
    float mIntercept;
};

// An arctangent S-curve; larger severity is flatter near the ends and steeper in the middle.
class ATanInterpolator : public Interpolator {
public:
    ATanInterpolator(float y0, float y1, float x0, float x1, float severity);
    using Interpolator::Reset;
    // From an array, severity from node 5 when present, else 10.
    void Reset(float y0, float y1, float x0, float x1, float severity) override;
    virtual float Eval(float x) override;

protected:
    bool TakesSeverity() const override { return true; }

private:
    LinearInterpolator mLinear; // [x0, x1] onto [−severity, severity]
    float mScale;
    float mOffset;
    float mSeverity;
};
