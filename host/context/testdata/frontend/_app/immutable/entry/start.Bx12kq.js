import{a as t}from"../chunks/DkS9a1.js";export{t as start};
