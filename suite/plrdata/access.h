// Per-thread record buffers and file managers of every file of the data library.
//
// Each thread has one record buffer per file and per alias, named by the file's prefix (INM for
// INMASTER, INM1 for its alias INMASTERALIAS), and one file manager per file bound to that thread's
// buffer, reached through the thread's `Access`:
//
//   INM.ItemID = "BOLT-10";
//   if (Access.INMASTER.Fetch("KeyItemID") == data::Status::kOk) Use(INM.Description);
//
// Buffers and managers come into being on a thread's first use and end with the thread; a thread
// never sees another thread's buffers. Constructing them does no I/O.
//
// The prefixes are ordinary names in plr::plrdata; none of them is a keyword or a macro of the
// C, POSIX, Qt, SQLite or GoogleTest headers the project uses.
#pragma once

#include <vector>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::plrdata {

// --- record buffers of the calling thread ---
extern thread_local INMASTERRecord INM;    // INMASTER
extern thread_local INMASTERRecord INM1;   // INMASTERALIAS
extern thread_local INPRICERecord INP;     // INPRICE
extern thread_local INPRICERecord INP1;    // INPRICEALIAS
extern thread_local INVENDORRecord INV;    // INVENDOR
extern thread_local INCNVRTRecord INC;     // INCNVRT
extern thread_local INASMBLYRecord INA;    // INASMBLY
extern thread_local INLOCRecord INL;       // INLOC
extern thread_local INBINRecord INBN;      // INBIN
extern thread_local INBATCHRecord INB;     // INBATCH
extern thread_local INTICKETRecord INT;    // INTICKET
extern thread_local INTICKBRecord INTB;    // INTICKB
extern thread_local INTKDETRecord INTD;    // INTKDET
extern thread_local INTKDETBRecord INTDB;  // INTKDETB
extern thread_local INASHDRecord INAH;     // INASHD
extern thread_local INASHDBRecord INAHB;   // INASHDB
extern thread_local INITEMRecord INI;      // INITEM
extern thread_local INSERIALRecord INS;    // INSERIAL
extern thread_local INPURCHRecord INPU;    // INPURCH
extern thread_local POLIMITSRecord POL;    // POLIMITS
extern thread_local LIMLISTRecord LL;      // LIMLIST
extern thread_local MEMLIMITRecord ML;     // MEMLIMIT
extern thread_local JCLIMITSRecord JCL;    // JCLIMITS
extern thread_local NOTESRecord NOTE;      // NOTES
extern thread_local IMAGESRecord IMG;      // IMAGES
extern thread_local DROPLISTRecord DPL;    // DROPLIST
extern thread_local USERFILERecord USR;    // USERFILE
extern thread_local USERLOGRecord USL;     // USERLOG
extern thread_local LBFMTRecord LBF;       // LBFMT
extern thread_local USERDEFRecord USD;     // USERDEF
extern thread_local NETUSERRecord NET;     // NETUSER
extern thread_local SYSTEMSRecord SYS;     // SYSTEMS
extern thread_local POMASTERRecord POM;    // POMASTER
extern thread_local PODETAILRecord POD;    // PODETAIL
extern thread_local APVENDORRecord APV;    // APVENDOR
extern thread_local APINVRecord API;       // APINV
extern thread_local GLMASTERRecord GLM;    // GLMASTER
extern thread_local GLFISCALRecord GLF;    // GLFISCAL
extern thread_local GLTRANSRecord GLT;     // GLTRANS
extern thread_local JCCODERecord JCD;      // JCCODE
extern thread_local JCHEADERRecord JCH;    // JCHEADER
extern thread_local JCCOSTRecord JCC;      // JCCOST
extern thread_local JCCOHRecord JCCOH;     // JCCOH
extern thread_local JCCODRecord JCCOD;     // JCCOD
extern thread_local EQHEADERRecord EQH;    // EQHEADER
extern thread_local EQCOSTRecord EQC;      // EQCOST
extern thread_local EQCODERecord EQD;      // EQCODE
extern thread_local ARCUSTRecord ARC;      // ARCUST
extern thread_local ARINVRecord ARI;       // ARINV
extern thread_local ARINVBRecord ARIB;     // ARINVB
extern thread_local ARDETAILRecord ARD;    // ARDETAIL
extern thread_local ARDETBRecord ARDB;     // ARDETB
extern thread_local CSHEADERRecord CSH;    // CSHEADER
extern thread_local CSDETAILRecord CSD;    // CSDETAIL
extern thread_local CSHEADBRecord CSHB;    // CSHEADB
extern thread_local CSDETBRecord CSDB;     // CSDETB
extern thread_local ORHEADERRecord ORH;    // ORHEADER
extern thread_local ORDETAILRecord ORD;    // ORDETAIL

// The calling thread's file managers, one per file and alias, each bound to that thread's buffer.
// (The buffers are named with their namespace because JCCOH and JCCOD are both a file's name and
// its prefix.)
struct ThreadFiles {
  data::FileManager INMASTER{INMASTERSchema(), plrdata::INM};
  data::FileManager INMASTERALIAS{INMASTERALIASSchema(), plrdata::INM1};
  data::FileManager INPRICE{INPRICESchema(), plrdata::INP};
  data::FileManager INPRICEALIAS{INPRICEALIASSchema(), plrdata::INP1};
  data::FileManager INVENDOR{INVENDORSchema(), plrdata::INV};
  data::FileManager INCNVRT{INCNVRTSchema(), plrdata::INC};
  data::FileManager INASMBLY{INASMBLYSchema(), plrdata::INA};
  data::FileManager INLOC{INLOCSchema(), plrdata::INL};
  data::FileManager INBIN{INBINSchema(), plrdata::INBN};
  data::FileManager INBATCH{INBATCHSchema(), plrdata::INB};
  data::FileManager INTICKET{INTICKETSchema(), plrdata::INT};
  data::FileManager INTICKB{INTICKBSchema(), plrdata::INTB};
  data::FileManager INTKDET{INTKDETSchema(), plrdata::INTD};
  data::FileManager INTKDETB{INTKDETBSchema(), plrdata::INTDB};
  data::FileManager INASHD{INASHDSchema(), plrdata::INAH};
  data::FileManager INASHDB{INASHDBSchema(), plrdata::INAHB};
  data::FileManager INITEM{INITEMSchema(), plrdata::INI};
  data::FileManager INSERIAL{INSERIALSchema(), plrdata::INS};
  data::FileManager INPURCH{INPURCHSchema(), plrdata::INPU};
  data::FileManager POLIMITS{POLIMITSSchema(), plrdata::POL};
  data::FileManager LIMLIST{LIMLISTSchema(), plrdata::LL};
  data::FileManager MEMLIMIT{MEMLIMITSchema(), plrdata::ML};
  data::FileManager JCLIMITS{JCLIMITSSchema(), plrdata::JCL};
  data::FileManager NOTES{NOTESSchema(), plrdata::NOTE};
  data::FileManager IMAGES{IMAGESSchema(), plrdata::IMG};
  data::FileManager DROPLIST{DROPLISTSchema(), plrdata::DPL};
  data::FileManager USERFILE{USERFILESchema(), plrdata::USR};
  data::FileManager USERLOG{USERLOGSchema(), plrdata::USL};
  data::FileManager LBFMT{LBFMTSchema(), plrdata::LBF};
  data::FileManager USERDEF{USERDEFSchema(), plrdata::USD};
  data::FileManager NETUSER{NETUSERSchema(), plrdata::NET};
  data::FileManager SYSTEMS{SYSTEMSSchema(), plrdata::SYS};
  data::FileManager POMASTER{POMASTERSchema(), plrdata::POM};
  data::FileManager PODETAIL{PODETAILSchema(), plrdata::POD};
  data::FileManager APVENDOR{APVENDORSchema(), plrdata::APV};
  data::FileManager APINV{APINVSchema(), plrdata::API};
  data::FileManager GLMASTER{GLMASTERSchema(), plrdata::GLM};
  data::FileManager GLFISCAL{GLFISCALSchema(), plrdata::GLF};
  data::FileManager GLTRANS{GLTRANSSchema(), plrdata::GLT};
  data::FileManager JCCODE{JCCODESchema(), plrdata::JCD};
  data::FileManager JCHEADER{JCHEADERSchema(), plrdata::JCH};
  data::FileManager JCCOST{JCCOSTSchema(), plrdata::JCC};
  data::FileManager JCCOH{JCCOHSchema(), plrdata::JCCOH};
  data::FileManager JCCOD{JCCODSchema(), plrdata::JCCOD};
  data::FileManager EQHEADER{EQHEADERSchema(), plrdata::EQH};
  data::FileManager EQCOST{EQCOSTSchema(), plrdata::EQC};
  data::FileManager EQCODE{EQCODESchema(), plrdata::EQD};
  data::FileManager ARCUST{ARCUSTSchema(), plrdata::ARC};
  data::FileManager ARINV{ARINVSchema(), plrdata::ARI};
  data::FileManager ARINVB{ARINVBSchema(), plrdata::ARIB};
  data::FileManager ARDETAIL{ARDETAILSchema(), plrdata::ARD};
  data::FileManager ARDETB{ARDETBSchema(), plrdata::ARDB};
  data::FileManager CSHEADER{CSHEADERSchema(), plrdata::CSH};
  data::FileManager CSDETAIL{CSDETAILSchema(), plrdata::CSD};
  data::FileManager CSHEADB{CSHEADBSchema(), plrdata::CSHB};
  data::FileManager CSDETB{CSDETBSchema(), plrdata::CSDB};
  data::FileManager ORHEADER{ORHEADERSchema(), plrdata::ORH};
  data::FileManager ORDETAIL{ORDETAILSchema(), plrdata::ORD};

  // Every manager above, in declaration order (to point all of them at one error handler).
  std::vector<data::FileManager*> All();
};
extern thread_local ThreadFiles Access;

}  // namespace plr::plrdata
