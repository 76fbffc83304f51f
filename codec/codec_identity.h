#pragma once

// Who the codec is to WIC and to Explorer: ours alone, made for this codec.
#include <windows.h>

// The decoder's class.
// {267959F5-A274-476A-A04C-BA902EFC9F57}
constexpr CLSID kShotDecoderClsid = {
    0x267959f5, 0xa274, 0x476a, {0xa0, 0x4c, 0xba, 0x90, 0x2e, 0xfc, 0x9f, 0x57}};
// {989B6CC6-6B5E-474A-9C8E-05ABC32B753D}
constexpr GUID kShotVendor = {
    0x989b6cc6, 0x6b5e, 0x474a, {0x9c, 0x8e, 0x05, 0xab, 0xc3, 0x2b, 0x75, 0x3d}};
// The best-shot file as a container format.
// {7B4A25C6-DE18-4559-84BB-14DAB43659DD}
constexpr GUID kShotContainerFormat = {
    0x7b4a25c6, 0xde18, 0x4559, {0x84, 0xbb, 0x14, 0xda, 0xb4, 0x36, 0x59, 0xdd}};

constexpr const wchar_t kShotDecoderName[] = L"ifquill Best-Shot Decoder";
constexpr const wchar_t kShotMimeType[] = L"image/x-best-shot";
constexpr const wchar_t kShotExtension[] = L".dat";
