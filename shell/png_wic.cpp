// --png in the Windows programs: the system's own PNG encoder, the Windows Imaging Component
// (windowscodecs, through COM), so the programs carry no image library and the command line is
// the one of the Linux programs. The Linux programs write the same image through libpng
// (shell/headless.cpp); both decode to the same 800 x 450 RGB pixels.
#ifdef _WIN32

#include "shell/headless.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cerrno>
#include <cstdint>

#include "screen/screen.h"
#include "shell/output_file.h"

namespace {

// One row in the encoder's 24-bit layout: blue, green, red.
uint8_t PngRow[FrameWidth * 3];

template <class Interface>
void release(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Encodes the frame into stream as a PNG: 8 bits per channel, RGB, not interlaced.
HRESULT encodePng(IWICImagingFactory* factory, IStream* stream, const uint32_t* pixels) {
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* frameOptions = nullptr;
    HRESULT result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result)) result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, &frameOptions);
    if (SUCCEEDED(result)) result = frame->Initialize(frameOptions);
    if (SUCCEEDED(result)) result = frame->SetSize(FrameWidth, FrameHeight);
    // The encoder answers with the format it will take instead where it cannot take this one;
    // anything but 24-bit BGR would need a conversion of its own, so it is refused.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    for (int y = 0; SUCCEEDED(result) && y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            const uint32_t pixel = pixels[y * FrameWidth + x];
            PngRow[x * 3 + 0] = static_cast<uint8_t>(pixel);
            PngRow[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            PngRow[x * 3 + 2] = static_cast<uint8_t>(pixel >> 16);
        }
        result = frame->WritePixels(1, sizeof PngRow, sizeof PngRow, PngRow);
    }
    if (SUCCEEDED(result)) result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    release(frameOptions);
    release(frame);
    release(encoder);
    return result;
}

} // namespace

bool writePngImage(const char* path, const uint32_t* pixels) {
    // The headless program is single-threaded; a thread that already joined another apartment
    // (RPC_E_CHANGED_MODE) can still make in-process objects, but must not be uninitialised here.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IWICImagingFactory* factory = nullptr;
    IStream* stream = nullptr;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    // The encoded file is made in memory and then written as every other output is, into a
    // temporary file that replaces the target only once it is complete.
    if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(result)) result = encodePng(factory, stream, pixels);
    STATSTG status{};
    if (SUCCEEDED(result)) result = stream->Stat(&status, STATFLAG_NONAME);
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream, &memory);
    bool written = false;
    int error = EIO; // the encoder's failures have no errno of their own
    if (SUCCEEDED(result)) {
        const void* bytes = GlobalLock(memory);
        if (bytes != nullptr) {
            written = writeOutputFile(path, bytes, static_cast<std::size_t>(status.cbSize.QuadPart));
            error = errno;
            GlobalUnlock(memory);
        }
    }
    release(stream);
    release(factory);
    if (SUCCEEDED(com)) CoUninitialize();
    errno = written ? 0 : error;
    return written;
}

#endif
