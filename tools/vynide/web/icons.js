// Palette pictures for the classes whose package has no button image (the
// report engine's own printables): small line drawings in the page's style.

const Stroke = `fill="none" stroke="#3b4656" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"`;

const Drawings = {
  TQuickRep: `<path d="M6 3h9l4 4v14H6z" ${Stroke}/><path d="M9 9h7M9 13h7M9 17h4" stroke="#2563eb" stroke-width="1.4" stroke-linecap="round"/>`,
  TQRBand: `<rect x="3" y="7" width="18" height="10" rx="1" ${Stroke}/><path d="M3 12h18" stroke="#2563eb" stroke-width="1.4" stroke-dasharray="2 2"/>`,
  TQRChildBand: `<rect x="3" y="5" width="18" height="6" rx="1" ${Stroke}/><rect x="6" y="13" width="15" height="6" rx="1" ${Stroke}/>`,
  TQRSubDetail: `<rect x="3" y="4" width="18" height="5" rx="1" ${Stroke}/><path d="M6 12h15M6 16h15M6 20h15" ${Stroke}/>`,
  TQRLabel: `<path d="M6 19L12 5l6 14M8.5 14h7" ${Stroke}/>`,
  TQRDBText: `<ellipse cx="9" cy="6" rx="5" ry="2" ${Stroke}/><path d="M4 6v9c0 1.1 2.2 2 5 2M14 6v4" ${Stroke}/><path d="M13 20l3-8 3 8M14 18h4" stroke="#2563eb" stroke-width="1.4" fill="none" stroke-linecap="round"/>`,
  TQRExpr: `<path d="M5 8h6M8 5v6M5 17h6M14 6l5 12M19 6l-5 12" ${Stroke}/>`,
  TQRSysData: `<circle cx="12" cy="12" r="7.5" ${Stroke}/><path d="M12 7.5V12l3 2" ${Stroke}/>`,
  TQRShape: `<rect x="3.5" y="6" width="9" height="9" ${Stroke}/><circle cx="15" cy="14" r="5" fill="#dbe6fd" stroke="#2563eb" stroke-width="1.4"/>`,
  TQRImage: `<rect x="3.5" y="5" width="17" height="14" rx="1.5" ${Stroke}/><circle cx="9" cy="10" r="1.6" ${Stroke}/><path d="M4 17l5-4 3 2 4-4 4 4" ${Stroke}/>`,
  TQRDBImage: `<rect x="3.5" y="5" width="17" height="14" rx="1.5" ${Stroke}/><path d="M4 17l5-4 3 2 4-4 4 4" ${Stroke}/><ellipse cx="17" cy="6" rx="3" ry="1.2" fill="#fff" stroke="#2563eb" stroke-width="1.2"/>`,
  TQRMemo: `<rect x="4.5" y="3.5" width="15" height="17" rx="1.5" ${Stroke}/><path d="M8 8h8M8 11.5h8M8 15h5" ${Stroke}/>`,
  TQRBarcode: `<path d="M5 5v14M7.5 5v14M9 5v14M12 5v14M14.5 5v14M16 5v14M19 5v14" stroke="#3b4656" stroke-width="1.3"/>`,
};

const Generic = `<rect x="4" y="4" width="16" height="16" rx="2" ${Stroke} stroke-dasharray="3 2"/>`;

export function classIcon(cls) {
  const body = Drawings[cls] || Generic;
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">${body}</svg>`;
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}
