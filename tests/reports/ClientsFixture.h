#pragma once

// A client register for the clients page's tests, pictures and the checks with outside readers: fields with ";",
// double quotes, line breaks and letters outside ASCII, and information texts in rich text.

#include "graphics/RichTextStorage.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <QString>
#include <QTextDocument>

// The storage text of rich text given as HTML.
inline QString RichInformation(const QString& Html) {
  QTextDocument document;
  document.setHtml(Html);
  return CompressedString(document);
}

inline TQuillonClient* AddFixtureClient(const QString& Name, const QString& Contact, const QString& City) {
  TQuillonClient* client = GetQuillon()->Clients().AddNew();
  client->SetName(Name);
  client->SetContact(Contact);
  client->SetCity(City);
  return client;
}

// 000001 Acme Corp, 000002 Müller & Söhne; GmbH (quotes, a two-line address, rich text), 000003 Ørsted Å/S,
// 000004 東京商事 (rich text with a list), 000005 Blank (only a name).
inline void BuildClientsFixture() {
  TQuillonClient* acme = AddFixtureClient(QStringLiteral("Acme Corp"), QStringLiteral("Jane Roe"),
                                          QStringLiteral("Springfield"));
  acme->SetEmail(QStringLiteral("jane@acme.example"));
  acme->SetTelephone1(QStringLiteral("+1 555 0100"));
  acme->SetAddress(QStringLiteral("1 Main Street"));
  acme->SetPostal(QStringLiteral("12345"));
  acme->SetState(QStringLiteral("Oregon, USA"));
  acme->SetTaxNumber(QStringLiteral("US-99-1234567"));

  TQuillonClient* mueller = AddFixtureClient(QStringLiteral("Müller & Söhne; GmbH"),
                                             QStringLiteral("Jan \"JJ\" Jansen"), QStringLiteral("Köln"));
  mueller->SetAddress(QStringLiteral("Hohe Straße 5\r\nHinterhaus"));
  mueller->SetPostal(QStringLiteral("50667"));
  mueller->SetState(QStringLiteral("Deutschland"));
  mueller->SetEmail(QStringLiteral("jj@mueller.example"));
  mueller->SetTelephone1(QStringLiteral("+49 221 123456"));
  mueller->SetTelephone2(QStringLiteral("0800; ask for \"JJ\""));
  mueller->SetTaxNumber(QStringLiteral("DE123456789"));
  mueller->SetInformation(RichInformation(QStringLiteral(
      "<p><b>Key account</b> since 2019; pays in <i>30 days</i>.</p><p>Invoices by post \"only\" – "
      "never by fax. Straße, Größe, €.</p>")));

  TQuillonClient* orsted = AddFixtureClient(QStringLiteral("Ørsted Å/S"), QStringLiteral("Søren Kierkegaard"),
                                            QStringLiteral("København"));
  orsted->SetPostal(QStringLiteral("DK-1050"));
  orsted->SetTaxNumber(QStringLiteral("DK 1234 5678"));

  TQuillonClient* tokyo = AddFixtureClient(QStringLiteral("東京商事"), QStringLiteral("山田 太郎"),
                                           QStringLiteral("東京"));
  tokyo->SetInformation(RichInformation(QStringLiteral("<ul><li>Quarterly review</li><li>見積書</li></ul>")));

  AddFixtureClient(QStringLiteral("Blank"), QString(), QString());
}
