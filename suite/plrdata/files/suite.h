// Files every module of the suite shares: notes, stored pictures, drop-list values, users, the user
// activity log, per-user list formats, user-defined field prompts, logged-in users and the company's
// system record.
#pragma once

#include <cstdint>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"

namespace plr::plrdata {

// NOTES (NOTE): a note attached to a record of any file.
struct NOTESRecord {
  std::uint32_t RecordID = 0;
  core::Date Date;
  core::Text<20> Heading;
  // The owner's id in full: item ids have 25 characters, and two items whose ids share their first
  // 20 characters must not share notes.
  core::Text<25> EntityID;
  core::Text<10> Filename;
  core::Text<1000> Note;
};

// IMAGES (IMG): a stored picture and its owner.
struct IMAGESRecord {
  std::uint32_t RecordID = 0;
  core::Text<15> Type;
  std::int32_t NumericID = 0;
  // The owner's id in full (25 characters, as item ids), so that no two owners share a picture.
  core::Text<25> StringID;
  core::Text<50> Description;
  core::Text<10> Kind;
  core::Text<250> FileName;
  core::Date FileDate;
  core::Time FileTime;
  std::uint32_t Scale = 0;
  core::Text<20> Position;
  core::Text<20> Alignment;
};

// DROPLIST (DPL): one value of a drop-down list.
struct DROPLISTRecord {
  std::uint32_t RecordID = 0;
  core::Text<20> FieldName;
  core::Text<50> StringVal;
  core::Text<3> UserID;
  core::Date DateAdded;
};

// USERFILE (USR): a user with rights and preferences.
struct USERFILERecord {
  std::uint32_t RecordID = 0;
  core::Text<3> UserID;
  core::Text<20> FirstName;
  core::Text<20> LastName;
  std::uint8_t MaintainItems = 0;
  core::Text<8> ItemTabRights;
  std::uint8_t MaintainLocations = 0;
  std::uint8_t PrePostBackup = 0;
  core::Text<500> EmailSignature;
  core::Text<20> ReportFont;
  std::int32_t ReportFontSize = 0;
  // The user's right and preferences that the host hands to the library as shared values
  // (INREADONLY, GLO.*, window placement, AnyFont.*). They sit in the part of the row that no
  // inventory procedure reads.
  std::uint8_t InventoryReadOnly = 0;
  std::uint8_t PrintPreview = 1;
  std::uint8_t PreviewZoom = 0;
  std::int32_t ListBoxGreenBar = -1;
  std::uint8_t AudibleBeeps = 0;
  std::uint8_t ConfirmCancel = 0;
  std::uint8_t LogUserActivity = 0;
  std::uint8_t RecordCounts = 0;
  std::uint8_t EasyAutoEntry = 0;
  std::uint8_t PreserveWindowLocations = 0;
  std::uint8_t StartX = 0;
  std::uint8_t StartY = 0;
  std::uint8_t OpenMax = 0;
  std::uint16_t MaxHeight = 0;
  std::int32_t FontDisable = 1;
  core::Text<31> FontName;
  std::int32_t FontSize = 0;
  std::int32_t FontColor = -1;
  std::int32_t FontCharset = 0;
  std::int32_t FontStyle = 0;
};

// USERLOG (USL): one entry of the user activity log.
struct USERLOGRecord {
  std::uint32_t RecordID = 0;
  core::Text<3> UserID;
  core::Date Date;
  core::Time Time;
  core::Text<40> Activity;
  core::Text<100> Description;
};

// LBFMT (LBF): a user's column format of one list.
struct LBFMTRecord {
  std::uint32_t RecordID = 0;
  core::Text<3> UserID;
  core::Text<50> ListBox;
  core::Text<800> Format;
};

// USERDEF (USD): the prompts of the user-defined fields of one file.
struct USERDEFRecord {
  std::uint32_t RecordID = 0;
  core::Text<8> File;
  core::Text<40> U1;
  core::Text<40> U2;
  core::Text<40> U3;
  core::Text<40> U4;
  core::Text<40> U5;
  core::Text<40> U6;
  core::Text<40> U7;
  core::Text<40> U8;
  core::Text<40> U9;
  core::Text<40> U10;
  core::Text<40> U11;
  core::Text<40> U12;
  core::Text<40> U13;
  core::Text<40> U14;
  core::Text<40> U15;
};

// NETUSER (NET): a user logged in to a company, with the current activity. Renewed is the lease of
// the row (see suite/plrdata/net_user.h): seconds since 1970 UTC when its session last renewed it,
// 0 for a row written by a program that keeps no lease.
struct NETUSERRecord {
  core::Text<3> UserID;
  core::Text<5> CompanyID;
  core::Text<30> Activity;
  std::uint32_t Renewed = 0;
};

// SYSTEMS (SYS): the company's one system record, read as the first row in file order.
struct SYSTEMSRecord {
  core::Text<40> CompanyName;
  core::Text<40> Address1;
  core::Text<40> Address2;
  core::Text<20> City;
  core::Text<2> State;
  core::Text<10> Zip;
  core::Text<20> Phone;
  core::Text<10> InvoiceLogoID;
  std::uint8_t PrintPhone = 0;
  core::Text<12> InventoryAccount;
  core::Text<1> CostingMethod;
  std::uint8_t AutoTicketNumber = 0;
  std::uint32_t NextTicketNumber = 0;
  std::uint8_t ManualCOGS = 0;
  std::uint8_t AutoPONumber = 0;
  std::uint32_t NextPONumber = 0;
  std::uint8_t UseUniversalLogo = 0;
  std::uint8_t ChangeOrders = 0;
};

const data::FileSchema& NOTESSchema();
const data::FileSchema& IMAGESSchema();
const data::FileSchema& DROPLISTSchema();
const data::FileSchema& USERFILESchema();
const data::FileSchema& USERLOGSchema();
const data::FileSchema& LBFMTSchema();
const data::FileSchema& USERDEFSchema();
const data::FileSchema& NETUSERSchema();
const data::FileSchema& SYSTEMSSchema();

}  // namespace plr::plrdata
