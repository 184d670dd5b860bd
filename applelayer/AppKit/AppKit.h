/*
 * Declarations only, with no implementation here: each class keeps AppKit's superclass chain, so
 * NSOpenPanel inherits NSSavePanel's sheet call, and NSView and NSWindow inherit NSResponder's
 * key-equivalent handling.
 */
#pragma once
// AppKit, as far as the macOS layer uses it: views, the events and menus
// the web view filters, the open panel, the page's alert box and the
// workspace. Names, signatures and values are AppKit's (see
// Foundation/Foundation.h for the scope).
#import <Foundation/Foundation.h>

typedef enum : NSUInteger
{
  // Each flag is one bit of modifierFlags and several can be set at once, so test them with a
  // bitwise AND; Shift plus Command gives 0x120000.
  NSEventModifierFlagCapsLock = 1 << 16,
  NSEventModifierFlagShift = 1 << 17,
  NSEventModifierFlagControl = 1 << 18,
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
} NSEventModifierFlags;

typedef NSInteger NSModalResponse;
// The results an open panel's completion handler receives.
static const NSModalResponse NSModalResponseOK = 1;
static const NSModalResponse NSModalResponseCancel = 0;

typedef NSString* NSUserInterfaceItemIdentifier;

// Forward-declared because NSView's window property names it before its interface below.
@class NSWindow;

@interface NSEvent : NSObject
@property(readonly) NSEventModifierFlags modifierFlags;
@property(readonly, copy) NSString* charactersIgnoringModifiers;
@end

@protocol NSUserInterfaceItemIdentification
@property(copy) NSUserInterfaceItemIdentifier identifier;
@end

@interface NSMenuItem : NSObject <NSUserInterfaceItemIdentification>
@end

@interface NSMenu : NSObject
@property(readonly, copy) NSArray<NSMenuItem*>* itemArray;
- (void)removeItemAtIndex:(NSInteger)index;
@end

@interface NSTrackingArea : NSObject
@end

@interface NSResponder : NSObject
@property(readonly) BOOL acceptsFirstResponder;
- (BOOL)performKeyEquivalent:(NSEvent*)event;
@end

@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frameRect;
@property NSRect frame;
@property(getter=isHidden) BOOL hidden;
// Nil while the view is not in a window.
@property(readonly, assign) NSWindow* window;
@property(readonly, copy) NSArray<NSTrackingArea*>* trackingAreas;
- (void)addSubview:(NSView*)view;
- (void)removeFromSuperview;
- (NSView*)hitTest:(NSPoint)point;
- (void)removeTrackingArea:(NSTrackingArea*)trackingArea;
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event;
@end

@interface NSWindow : NSResponder
@end

@interface NSSavePanel : NSObject
@property BOOL canCreateDirectories;
- (void)beginSheetModalForWindow:(NSWindow*)window completionHandler:(void (^)(NSModalResponse result))handler;
@end

@interface NSOpenPanel : NSSavePanel
+ (NSOpenPanel*)openPanel;
@property BOOL canChooseFiles;
@property BOOL canChooseDirectories;
@property BOOL allowsMultipleSelection;
// The chosen files or folders, read once the handler gets NSModalResponseOK.
@property(readonly, copy) NSArray<NSURL*>* URLs;
@end

@class NSButton;

@interface NSAlert : NSObject
@property(copy) NSString* messageText;
- (NSButton*)addButtonWithTitle:(NSString*)title;
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^)(NSModalResponse returnCode))handler;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
- (BOOL)openURL:(NSURL*)url;
@end
