#include "xmpp/XmppStreamReader.h"

struct XmppStreamReader::Parser {};

XmppStreamReader::XmppStreamReader() : m_parser(std::make_unique<Parser>()) {}

XmppStreamReader::~XmppStreamReader() = default;

void XmppStreamReader::feed(QByteArrayView) {}

void XmppStreamReader::reset() {}
