#pragma once

#include <QByteArray>

// A photo as a Telegram user's chats hold them: 1280x960, noise over a gradient, saved as JPEG at
// the finest quality that keeps it within a camera photo's size (350 to 500 KB).
constexpr int cameraPhotoWidth = 1280;
constexpr int cameraPhotoHeight = 960;
constexpr qsizetype cameraPhotoMostBytes = 500 * 1024;

QByteArray cameraPhotoJpeg();
