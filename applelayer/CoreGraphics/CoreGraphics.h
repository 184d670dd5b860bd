#pragma once
// CoreGraphics, as far as the macOS layer uses it: the geometry types that
// AppKit's frames are made of (64-bit builds: CGFloat is a double).
typedef double CGFloat;

struct CGPoint
{
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;

struct CGSize
{
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;

struct CGRect
{
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;
