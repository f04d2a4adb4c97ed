import"../chunks/DkS9a1.js";const c=()=>null;export{c as component};
