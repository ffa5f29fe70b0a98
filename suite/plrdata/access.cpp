/*
 * Gives each thread its own record buffers and its own Access object, whose file managers work on
 * them. A record left in a buffer is therefore visible only to code on the same thread, and
 * threads do not overwrite each other's current record. All() gathers the managers for work that
 * spans the files.
 */
#include "suite/plrdata/access.h"

namespace plr::plrdata {

// The buffers are defined before Access so that a thread's buffers exist before its managers bind
// to them (and outlive them at thread exit).
thread_local INMASTERRecord INM;
// A second buffer of INM's record type, so two such records can be held at once; INP and INP1 pair
// the same way.
thread_local INMASTERRecord INM1;
thread_local INPRICERecord INP;
thread_local INPRICERecord INP1;
thread_local INVENDORRecord INV;
thread_local INCNVRTRecord INC;
thread_local INASMBLYRecord INA;
thread_local INLOCRecord INL;
thread_local INBINRecord INBN;
thread_local INBATCHRecord INB;
// Ticket forms take their request from these buffers, so a form must run on the thread that filled
// them.
thread_local INTICKETRecord INT;
thread_local INTICKBRecord INTB;
thread_local INTKDETRecord INTD;
thread_local INTKDETBRecord INTDB;
thread_local INASHDRecord INAH;
thread_local INASHDBRecord INAHB;
thread_local INITEMRecord INI;
thread_local INSERIALRecord INS;
thread_local INPURCHRecord INPU;
thread_local POLIMITSRecord POL;
thread_local LIMLISTRecord LL;
thread_local MEMLIMITRecord ML;
thread_local JCLIMITSRecord JCL;
thread_local NOTESRecord NOTE;
thread_local IMAGESRecord IMG;
thread_local DROPLISTRecord DPL;
thread_local USERFILERecord USR;
thread_local USERLOGRecord USL;
thread_local LBFMTRecord LBF;
thread_local USERDEFRecord USD;
thread_local NETUSERRecord NET;
thread_local SYSTEMSRecord SYS;
thread_local POMASTERRecord POM;
thread_local PODETAILRecord POD;
thread_local APVENDORRecord APV;
thread_local APINVRecord API;
thread_local GLMASTERRecord GLM;
thread_local GLFISCALRecord GLF;
thread_local GLTRANSRecord GLT;
thread_local JCCODERecord JCD;
thread_local JCHEADERRecord JCH;
thread_local JCCOSTRecord JCC;
thread_local JCCOHRecord JCCOH;
thread_local JCCODRecord JCCOD;
thread_local EQHEADERRecord EQH;
thread_local EQCOSTRecord EQC;
thread_local EQCODERecord EQD;
thread_local ARCUSTRecord ARC;
thread_local ARINVRecord ARI;
thread_local ARINVBRecord ARIB;
thread_local ARDETAILRecord ARD;
thread_local ARDETBRecord ARDB;
thread_local CSHEADERRecord CSH;
thread_local CSDETAILRecord CSD;
thread_local CSHEADBRecord CSHB;
thread_local CSDETBRecord CSDB;
thread_local ORHEADERRecord ORH;
thread_local ORDETAILRecord ORD;

// Add new buffers above this line: thread-locals here are destroyed in reverse order of
// definition, so one placed below would go before the managers.
thread_local ThreadFiles Access;

// Builds a new vector on each call. The pointers lead into this object, so those taken from Access
// must not outlive the thread. The list is kept by hand: a manager left out is skipped by callers
// that walk it.
std::vector<data::FileManager*> ThreadFiles::All() {
  return {
      &INMASTER, &INMASTERALIAS, &INPRICE,  &INPRICEALIAS, &INVENDOR, &INCNVRT,  &INASMBLY, &INLOC,
      &INBIN,    &INBATCH,       &INTICKET, &INTICKB,      &INTKDET,  &INTKDETB, &INASHD,   &INASHDB,
      &INITEM,   &INSERIAL,      &INPURCH,  &POLIMITS,     &LIMLIST,  &MEMLIMIT, &JCLIMITS, &NOTES,
      &IMAGES,   &DROPLIST,      &USERFILE, &USERLOG,      &LBFMT,    &USERDEF,  &NETUSER,  &SYSTEMS,
      &POMASTER, &PODETAIL,      &APVENDOR, &APINV,        &GLMASTER, &GLFISCAL, &GLTRANS,  &JCCODE,
      &JCHEADER, &JCCOST,        &JCCOH,    &JCCOD,        &EQHEADER, &EQCOST,   &EQCODE,   &ARCUST,
      &ARINV,    &ARINVB,        &ARDETAIL, &ARDETB,       &CSHEADER, &CSDETAIL, &CSHEADB,  &CSDETB,
      &ORHEADER, &ORDETAIL,
  };
}

}  // namespace plr::plrdata
