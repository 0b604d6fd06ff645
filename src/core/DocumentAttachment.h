#pragma once

#include "core/ChatModel.h"

#include <QString>

// The transcript link of a message's document. The page's script finds the link by its
// data-quorvex-document attribute, which holds the message id.
namespace DocumentAttachment {

inline constexpr auto documentAttribute = "data-quorvex-document";

// Only the message's id and document name are read; the link is the same whether or not the
// file has been fetched yet.
QString html(const Message &message, const QString &cssClass);

} // namespace DocumentAttachment
