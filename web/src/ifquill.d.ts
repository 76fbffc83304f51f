/** A best shot decoded: the plug-in's pixels and information. */
export interface BestShot {
  /** The size of `rgba`: the picture's own, or the one asked for. */
  width: number;
  height: number;
  /** width × height × 4 bytes: red, green, blue, alpha 255; top row first. */
  rgba: Uint8ClampedArray;
  /** The picture's own size, whatever size was asked for. */
  pictureWidth: number;
  pictureHeight: number;
  /** 1: short header; 2: long header, with a spell name. */
  kind: 1 | 2;
  score: number;
  /** The slow rate, a percentage. */
  slow: number;
  /** UTF-8 text: as Japanese where the bytes read as such, else ASCII with \xHH escapes; null for kind 1. */
  spellName: string | null;
  /** The information text, its lines joined by "\n". */
  text: string;
  /** False when the pixel stream supplied fewer bytes than the picture needs; the rest is black. */
  complete: boolean;
  /** The converter's warning for an incomplete picture, or null. */
  missing: string | null;
}

/** Why a file gives no picture, on the Error that decodeBestShot and toPng throw. */
export type Refusal =
  | "wrong-magic"
  | "zero-height"
  | "unknown-kind"
  | "too-short"
  | "zero-width"
  | "too-large"
  | "no-memory"
  | "size-changed";

export interface BestShotError extends Error {
  reason: Refusal;
}

/** Whether the core runs with WebAssembly SIMD here (else the build without). */
export declare const simd: boolean;

/**
 * Whether the file is a best shot, told by its first bytes as the converter
 * tells it (a shot cut too short to decode, or 0 pixels wide, counts).
 */
export declare function isBestShot(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): boolean;

/**
 * A smaller size: the size that fits a box of at most maxWidth × maxHeight,
 * the picture's shape kept (a side left out is free; a picture that fits
 * stays whole), or exactly width × height, each from 1 to the picture's own.
 */
export type SizeAsked =
  | { maxWidth?: number; maxHeight?: number; width?: never; height?: never }
  | { width: number; height: number; maxWidth?: never; maxHeight?: never };

/**
 * Decodes a best-shot file, whole or at the size asked for (each pixel the
 * rounded average of the pixels it covers; the whole picture is never held);
 * throws a BestShotError when it is not one, a RangeError for a size outside
 * the picture or a box of 0, and a TypeError for a size that is not a whole number.
 */
export declare function decodeBestShot(bytes: Uint8Array | ArrayBuffer | ArrayBufferView,
                                       size?: SizeAsked): BestShot;

/** The PNG file ifquill-convert writes for the file: the same pixels and text chunks. */
export declare function toPng(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): Uint8Array;

/** A best shot's header, as ifquill-info lists it. */
export interface BestShotHeader {
  kind: 1 | 2;
  width: number;
  height: number;
  score: number;
  slow: number;
  /** The slow rate as the information text writes it, such as "2.500000%". */
  slowText: string;
  spellName: string | null;
}

/** The header of a best shot from its first 104 bytes, or null for what is not one. */
export declare function readShotHeader(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): BestShotHeader | null;
