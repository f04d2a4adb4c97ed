const n=[()=>import("../nodes/0.js"),()=>import("../nodes/1.js")];export{n as nodes};
